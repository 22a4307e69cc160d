#pragma once

#include "platform/socket_io.h"

#include <cstdint>
#include <vector>

namespace os {

// Readiness bits of WaitForSockets, the layer's own values.
constexpr uint32_t kPollIn = 0x01;    // data, a datagram or a connection waits
constexpr uint32_t kPollOut = 0x02;   // sending is possible, or a connect completed
constexpr uint32_t kPollErr = 0x04;   // a pending error
constexpr uint32_t kPollHup = 0x08;   // both directions are shut down
constexpr uint32_t kPollRdHup = 0x10; // the peer ended its stream
constexpr uint32_t kPollBad = 0x20;   // the handle is not open

struct PollEntry {
    SocketHandle handle = kInvalidSocket;
    uint32_t wanted = 0; // kPollIn, kPollOut, kPollRdHup; errors and hang-ups always come
    uint32_t ready = 0;  // filled by WaitForSockets
};

// An auto-reset event that a poll can wait on (an eventfd). Signal from any thread; the waiting thread
// resets it with Drain.
class PollEvent {
public:
    PollEvent();
    ~PollEvent();
    PollEvent(const PollEvent&) = delete;
    PollEvent& operator=(const PollEvent&) = delete;

    bool IsValid() const { return _handle >= 0; }
    // 0 or the error code of the creation.
    int GetCreateError() const { return _createError; }
    int GetHandle() const { return _handle; }
    void Signal();
    // True when it was signalled; it is reset afterwards.
    bool Drain();

private:
    int _handle = -1;
    int _createError = 0;
};

// Waits up to timeoutMs (0: only looks) until the event is signalled or an entry is ready; fills each
// entry's ready bits. Returns whether the event was seen signalled; it is not reset here.
bool WaitForSockets(const PollEvent& event, std::vector<PollEntry>& entries, int timeoutMs);

// The readiness of one handle right now, without waiting.
uint32_t PollNow(SocketHandle handle, uint32_t wanted);

} // namespace os
