/*
 * Builds both persistence services through their own factories and returns them in one struct.
 */
#include "core/storage_services.h"

#include "storage/key_storage_filer.h"
#include "storage/key_storage_logger.h"

namespace Core {

StorageServices CreateStorageServices() {
    return StorageServices{Storage::KeyStorageFiler::Create(), Storage::KeyStorageLogger::Create()};
}

} // namespace Core
