#pragma once

#include "storage/ikey_storage_filer.h"
#include "storage/ikey_storage_logger.h"

#include <memory>

namespace Core {

// The persistence services that the hub builds beside its store; either may be empty.
struct StorageServices {
    std::shared_ptr<Storage::IKeyStorageFiler> filer;
    std::shared_ptr<Storage::IKeyStorageLogger> logger;
};

// The key-file filer and the operation logger of the program.
StorageServices CreateStorageServices();

} // namespace Core
