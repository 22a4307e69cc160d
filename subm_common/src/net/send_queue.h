#pragma once

#include "cmn/mutex.h"
#include "cmn/thread_annotations.h"
#include "net/packet.h"

#include <cstdint>
#include <deque>
#include <memory>

namespace Network {

// A TCP socket's queue of output packets under its own mutex, with a count of the bytes it holds.
// Taken after the socket lock, never before it.
class SendQueue {
public:
    // Appends unless the queued bytes would then exceed limit; false (nothing queued) in that case.
    bool PushBack(std::shared_ptr<Packet> packet, uint64_t limit) EXCLUDES(_mutex);
    // The head packet, or null.
    std::shared_ptr<Packet> Front() EXCLUDES(_mutex);
    void PopFront() EXCLUDES(_mutex);
    bool Empty() EXCLUDES(_mutex);
    size_t Size() EXCLUDES(_mutex);
    uint64_t Bytes() EXCLUDES(_mutex);
    void Clear() EXCLUDES(_mutex);

private:
    cmn::Mutex _mutex;
    std::deque<std::shared_ptr<Packet>> _packets GUARDED_BY(_mutex);
    uint64_t _bytes GUARDED_BY(_mutex) = 0;
};

} // namespace Network
