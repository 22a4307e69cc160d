/*
 * Fills in the two storage directory names and the caller's base directory, leaving other settings
 * at their defaults.
 */
#include "support/hub_config.h"

namespace test {

Core::BaseBrainConfig HubConfigIn(std::wstring baseDirectory) {
    Core::BaseBrainConfig config;
    config.storageDirectoryName = L"storage";
    config.editDirectoryName = L"storage-edit";
    config.baseDirectory = std::move(baseDirectory);
    return config;
}

} // namespace test
