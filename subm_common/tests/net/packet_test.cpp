/*
 * Checks the packet's byte buffer: size and capacity change separately, erasing at the front moves
 * the rest down, and growth adds zeros. Filled numbers the bytes from 1, so a byte's value tells
 * where it stood before the operation, and Bytes copies the content out for comparison.
 */
#include "net/packet.h"

#include <gtest/gtest.h>
#include <numeric>
#include <vector>

namespace {

using Network::Packet;

// Create leaves the size at 0, so Resize must come before the bytes are written. Values would wrap
// after 255; the tests use at most 10.
std::shared_ptr<Packet> Filled(uint64_t size) {
    auto packet = Packet::Create(size);
    packet->Resize(size);
    std::iota(packet->Data(), packet->Data() + size, uint8_t{1});
    return packet;
}

std::vector<uint8_t> Bytes(const Packet& p) {
    return std::vector<uint8_t>(p.Data(), p.Data() + p.Size());
}

TEST(PacketTest, CreateReservesWithoutSize) {
    auto packet = Packet::Create(1432);
    EXPECT_EQ(packet->Size(), 0u);
    EXPECT_GE(packet->Capacity(), 1432u);
}

TEST(PacketTest, EraseFrontMovesTheRestToTheFront) {
    auto packet = Filled(10);
    const uint64_t capacity = packet->Capacity();
    packet->EraseFront(3);
    EXPECT_EQ(Bytes(*packet), (std::vector<uint8_t>{4, 5, 6, 7, 8, 9, 10}));
    EXPECT_EQ(packet->Capacity(), capacity);
    packet->EraseFront(0);
    EXPECT_EQ(packet->Size(), 7u);
}

TEST(PacketTest, EraseFrontOfAllOrMoreEmpties) {
    // Exactly the size, one more and far more: n is clamped, so the size cannot wrap below zero.
    for (uint64_t n : {10u, 11u, 1000u}) {
        auto packet = Filled(10);
        packet->EraseFront(n);
        EXPECT_EQ(packet->Size(), 0u) << n;
    }
}

TEST(PacketTest, GrowingAddsZerosAndCapacityNeverShrinks) {
    auto packet = Filled(4);
    packet->Resize(8);
    EXPECT_EQ(Bytes(*packet), (std::vector<uint8_t>{1, 2, 3, 4, 0, 0, 0, 0}));
    const uint64_t capacity = packet->Capacity();
    packet->Resize(2);
    EXPECT_EQ(packet->Capacity(), capacity);
    // Reserve may move the storage, yet the two remaining bytes must survive it.
    packet->Reserve(100);
    EXPECT_GE(packet->Capacity(), 100u);
    EXPECT_EQ(Bytes(*packet), (std::vector<uint8_t>{1, 2}));
}

} // namespace
