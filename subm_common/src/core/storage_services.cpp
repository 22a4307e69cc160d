#include "core/storage_services.h"

namespace Core {

StorageServices CreateStorageServices() {
    // No key files and no operation log yet.
    return StorageServices{};
}

} // namespace Core
