/*
 * Queues output packets in order and keeps a running byte total, which is checked against the
 * caller's limit on each append.
 */
#include "net/send_queue.h"

namespace Network {

bool SendQueue::PushBack(std::shared_ptr<Packet> packet, uint64_t limit) {
    cmn::LockGuard lock(_mutex);
    const uint64_t size = packet->Size();
    // Subtracting avoids overflow in the sum: with limit 100 and 70 bytes queued, 30 more fit and
    // 31 are refused.
    if (size > limit || _bytes > limit - size)
        return false;
    _bytes += size;
    _packets.push_back(std::move(packet));
    return true;
}

std::shared_ptr<Packet> SendQueue::Front() {
    cmn::LockGuard lock(_mutex);
    return _packets.empty() ? nullptr : _packets.front();
}

void SendQueue::PopFront() {
    cmn::LockGuard lock(_mutex);
    if (_packets.empty())
        return;
    // Balances the total only if the packet kept its size while queued.
    _bytes -= _packets.front()->Size();
    _packets.pop_front();
}

bool SendQueue::Empty() {
    cmn::LockGuard lock(_mutex);
    return _packets.empty();
}

size_t SendQueue::Size() {
    cmn::LockGuard lock(_mutex);
    return _packets.size();
}

uint64_t SendQueue::Bytes() {
    cmn::LockGuard lock(_mutex);
    return _bytes;
}

void SendQueue::Clear() {
    std::deque<std::shared_ptr<Packet>> dropped;
    {
        cmn::LockGuard lock(_mutex);
        // Swapped out so that the packets are released after the mutex.
        dropped.swap(_packets);
        _bytes = 0;
    }
}

} // namespace Network
