#pragma once

#include <cstdint>

namespace Sync {

// Every event id of the program, each named once here. Nothing outside the process sees them, but keep
// the numbers stable: logs name events by number ("Exception in the handling of event 110003").

// Posted by the server client; handled by the server message controller.
inline constexpr int32_t kServerTcpMessageEventId = 2;
inline constexpr int32_t kServerTcpConnectEventId = 3;
inline constexpr int32_t kServerTcpDisconnectEventId = 4;

// Posted by the GUI side; handled by the server message controller.
inline constexpr int32_t kSelfIntercomStateChangeRequestedEventId = 6;

// Posted by the server message controller and the desktop brain; handled by the GUI controller.
inline constexpr int32_t kAbonentListResetEventId = 7;
inline constexpr int32_t kAbonentListUpdatedEventId = 8;
inline constexpr int32_t kRtpInputEventId = 9;
inline constexpr int32_t kInputDeviceStateEventId = 10;
inline constexpr int32_t kOutputDeviceStateEventId = 11;

// The hub's own events.
inline constexpr int32_t kDoVoidFuncEventId = 110001;
inline constexpr int32_t kBrainStartedEventId = 110002;
inline constexpr int32_t kBrainStoppingEventId = 110003;

} // namespace Sync
