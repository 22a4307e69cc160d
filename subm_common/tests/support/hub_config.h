#pragma once

#include "core/base_brain_config.h"

#include <string>

namespace test {

// A hub configuration as the desktop uses it ("storage", "storage-edit"), rooted at baseDirectory.
Core::BaseBrainConfig HubConfigIn(std::wstring baseDirectory);

} // namespace test
