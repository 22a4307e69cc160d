#pragma once

#include "storage/ikey_storage.h"

#include <cstdint>
#include <memory>
#include <string>

namespace Storage {

// Receives backups of the key files. No archive format is defined yet; the filer writes no backup
// without one.
class IKeyStorageArchiver {
public:
    virtual ~IKeyStorageArchiver() = default;
};

struct BackupSettings {
    bool enabled = true;
    uint32_t intervalHours = 1;
    uint32_t daysKept = 30;
};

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
    virtual void SetArchiver(std::shared_ptr<IKeyStorageArchiver> archiver) = 0;
    virtual void SetBackupSettings(const BackupSettings& settings) = 0;
    // Changes of values of this type id write no file. Call before the store first changes.
    virtual void ExcludeKey(int64_t storageIndex, const std::wstring& typeId) = 0;
    // On: written files stay as their ".new" companions until the next load commits them.
    virtual void SetDeferredCommit(bool deferred) = 0;
    virtual void ClearAllFiles() = 0;
    // Empties the store with notification and deletes every key file of its directory.
    virtual bool ClearFiles(int64_t storageIndex) = 0;
    virtual void ReloadAll() = 0;
    // Loads every key file into the store without notifications.
    virtual bool Reload(int64_t storageIndex) = 0;
    virtual void SaveAll() = 0;
    // Queues a write of every value of the store; on the store's thread.
    virtual bool Save(int64_t storageIndex) = 0;
    // Returns when every queued write has been done.
    virtual void WaitIdle() = 0;
};

} // namespace Storage
