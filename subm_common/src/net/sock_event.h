#pragma once

#include <cstdint>

namespace Network {

// The socket layer's own event bits, handed to a socket's HandleSocketEvents.
struct SockEvent {
    static constexpr uint32_t IDLE = 0x01; // queued output (never selected)
    static constexpr uint32_t READ = 0x02;
    static constexpr uint32_t WRITE = 0x04;
    static constexpr uint32_t OOB = 0x08;
    static constexpr uint32_t CLOSE = 0x10;
    static constexpr uint32_t ACCEPT = 0x20;
    static constexpr uint32_t CONNECT = 0x40;
};

// Socket kinds (BaseSock::GetKind).
struct SockKind {
    static constexpr int NONE = 0;
    static constexpr int UDP = 1;
    static constexpr int TCP = 2;
    static constexpr int LISTEN = 3;
};

} // namespace Network
