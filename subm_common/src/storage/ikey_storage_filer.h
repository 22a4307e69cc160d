#pragma once

#include "storage/ikey_storage.h"

#include <cstdint>
#include <memory>
#include <string>

namespace Storage {

// Keeps the content of registered stores in key files. The hub registers its store and loads it in
// its constructor and removes it in its destructor, before the event queue goes; the desktop excludes
// the connection state.
class IKeyStorageFiler {
public:
    virtual ~IKeyStorageFiler() = default;
    // notifier: the store whose changes are written; accessor: the store through which the edit inbox
    // stores (the hub's proxy). The storage index, or -1 when an argument is missing.
    virtual int64_t AddStorage(std::shared_ptr<IKeyStorage> notifier, const std::wstring& storageDirectory,
                               const std::wstring& backupDirectory, const std::wstring& editDirectory,
                               std::shared_ptr<IKeyStorage> accessor) = 0;
    // The last removal ends the writer thread after the queued writes.
    virtual void RemoveStorage(int64_t storageIndex) = 0;
    virtual void ExcludeKey(int64_t storageIndex, const std::wstring& typeId) = 0;
    // Loads every key file into the store without notifications.
    virtual bool Reload(int64_t storageIndex) = 0;
};

} // namespace Storage
