#pragma once

#include <cstdint>

namespace Network {

// The state of an incoming voice stream: received audio started to flow, or stopped.
enum class RtpInputEvent : int32_t { Active = 0, Inactive = 1 };

} // namespace Network
