/*
 * Makes shared byte buffers with their capacity reserved up front, and drops bytes from the front
 * by moving the rest down.
 */
#include "net/packet.h"

namespace Network {

std::shared_ptr<Packet> Packet::Create(uint64_t capacity) {
    return std::make_shared<Packet>(capacity);
}

Packet::Packet(uint64_t capacity) {
    _bytes.reserve(capacity);
}

void Packet::EraseFront(uint64_t n) {
    if (n == 0)
        return;
    if (n >= _bytes.size()) {
        _bytes.clear();
        return;
    }
    _bytes.erase(_bytes.begin(), _bytes.begin() + static_cast<std::ptrdiff_t>(n));
}

} // namespace Network
