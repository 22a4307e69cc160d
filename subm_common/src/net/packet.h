#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace Network {

// A byte buffer with a reserved capacity and a used size, shared through shared pointers. Filled by one
// thread, then shared read-only.
class Packet {
public:
    static std::shared_ptr<Packet> Create(uint64_t capacity);

    explicit Packet(uint64_t capacity);
    virtual ~Packet() = default;

    uint8_t* Data() { return _bytes.data(); }
    const uint8_t* Data() const { return _bytes.data(); }
    uint64_t Capacity() const { return _bytes.capacity(); }
    uint64_t Size() const { return _bytes.size(); }
    // Bytes added by growing are zero; the capacity never shrinks.
    void Resize(uint64_t size) { _bytes.resize(size); }
    void Reserve(uint64_t capacity) { _bytes.reserve(capacity); }
    // Drops the first n bytes; n at or above the size empties the packet.
    void EraseFront(uint64_t n);

private:
    std::vector<uint8_t> _bytes;
};

using PacketPtr = std::shared_ptr<Packet>;

} // namespace Network
