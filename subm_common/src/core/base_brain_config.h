#pragma once

#include "storage/ikey_storage.h"

#include <string>

namespace Core {

// The hub's construction settings.
struct BaseBrainConfig {
    std::wstring storageDirectoryName;   // the key files, "storage" for the desktop
    std::wstring editDirectoryName;      // the edit inbox, "storage-edit" for the desktop
    bool clearStorage = false;           // empty the store after loading the key files
    Storage::KeyValueList initialValues; // stored after loading, without an operation record
    // The directory that holds the storage, edit and operation-log directories; empty: the program's
    // directory.
    std::wstring baseDirectory;
};

} // namespace Core
