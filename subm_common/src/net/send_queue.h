#pragma once

#include "net/packet.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>

namespace Network {

// A TCP socket's queue of output packets under its own mutex, with a count of the bytes it holds.
// Taken after the socket lock, never before it.
class SendQueue {
public:
    // Appends unless the queued bytes would then exceed limit; false (nothing queued) in that case.
    bool PushBack(std::shared_ptr<Packet> packet, uint64_t limit);
    // The head packet, or null.
    std::shared_ptr<Packet> Front();
    void PopFront();
    bool Empty();
    size_t Size();
    uint64_t Bytes();
    void Clear();

private:
    std::mutex _mutex;
    std::deque<std::shared_ptr<Packet>> _packets;
    uint64_t _bytes = 0;
};

} // namespace Network
