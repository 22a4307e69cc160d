#pragma once

#include <cstdint>

namespace os {

uint32_t GetCurrentProcessId();

} // namespace os
