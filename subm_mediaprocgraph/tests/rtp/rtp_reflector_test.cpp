/*
 * Sends real loopback datagrams at a reflector and checks the copies that return, the port they
 * come from and the record kept of them. A network index, the position in kHosts, picks the
 * address to send to and also the counter or return address that goes with it. The record is read
 * after the replies have been received, so the datagrams have reached the reflector by then.
 */
#include "support/rtp_reflector.h"

#include <algorithm>
#include <gtest/gtest.h>

namespace {

using mediatest::ReflectorOptions;
using mediatest::RtpReflector;
using namespace std::chrono_literals;

const std::vector<std::wstring> kHosts{L"127.0.3.1", L"127.0.4.1"};

// A 12-byte header with the sequence and timestamp, then the payload.
std::vector<uint8_t> Datagram(uint16_t sequence, uint32_t timestamp, const std::vector<uint8_t>& payload) {
    constexpr size_t kHeader = 12;
    std::vector<uint8_t> bytes(kHeader + payload.size(), 0);
    bytes[0] = 0x02;
    bytes[1] = 0xDC;
    // Both numbers go high byte first: sequence 7 becomes 0, 7 and timestamp 160 becomes 0, 0, 0,
    // 160.
    bytes[2] = static_cast<uint8_t>(sequence >> 8);
    bytes[3] = static_cast<uint8_t>(sequence);
    for (size_t i = 0; i < 4; ++i)
        bytes[4 + i] = static_cast<uint8_t>(timestamp >> (24 - 8 * i));
    std::copy(payload.begin(), payload.end(), bytes.begin() + kHeader);
    return bytes;
}

TEST(RtpReflectorTest, SendsEachDatagramBackToItsSenderOnEveryNetworkAndCountsPerSource) {
    RtpReflector reflector(kHosts);
    ASSERT_TRUE(reflector.IsOpen());
    ASSERT_NE(reflector.Port(), 0);
    nettest::RawSocket one = nettest::RawSocket::Udp(nettest::Loopback(0));
    nettest::RawSocket two = nettest::RawSocket::Udp(nettest::Loopback(0));
    const auto loud = Datagram(7, 160, {1, 2, 3, 4});
    const auto quiet = Datagram(8, 176, {0, 0, 0, 0});
    ASSERT_TRUE(one.SendTo(loud, reflector.Address(0)));
    ASSERT_TRUE(one.SendTo(quiet, reflector.Address(0)));
    ASSERT_TRUE(two.SendTo(loud, reflector.Address(1)));
    // Socket one is listed twice because it sent two datagrams and each receive takes one.
    for (nettest::RawSocket* socket : {&one, &one, &two}) {
        Network::SockAddr from;
        EXPECT_FALSE(socket->ReceiveFrom(&from).empty());
        EXPECT_EQ(from.GetPort(), reflector.Port());
    }
    EXPECT_EQ(reflector.Address(1).GetPort(), reflector.Port());
    EXPECT_EQ(reflector.Count(0), 2u);
    EXPECT_EQ(reflector.Count(1), 1u);
    const auto sources = reflector.Sources();
    ASSERT_EQ(sources.size(), 2u);
    EXPECT_EQ(sources[0].from, one.LocalAddr());
    EXPECT_EQ(sources[0].count, 2u);
    EXPECT_EQ(sources[1].from, two.LocalAddr());
    EXPECT_EQ(sources[1].network, 1u);
    const auto seen = reflector.Datagrams();
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].sequence, 7);
    EXPECT_EQ(seen[0].timestamp, 160u);
    EXPECT_FALSE(seen[0].silent);
    EXPECT_TRUE(seen[1].silent);
}

TEST(RtpReflectorTest, ReturnAddressAndDelayAreHonoured) {
    constexpr auto kDelay = 30ms;
    ReflectorOptions options;
    options.delay = kDelay;
    RtpReflector reflector(kHosts, 0, options);
    ASSERT_TRUE(reflector.IsOpen());
    nettest::RawSocket sender = nettest::RawSocket::Udp(nettest::Loopback(0));
    nettest::RawSocket receiver = nettest::RawSocket::Udp(nettest::Loopback(0));
    reflector.SetReturnAddress(1, receiver.LocalAddr());
    // Read before the send, so the measured time spans the whole 30 ms delay; only this lower
    // bound is checked, as a busy machine may take longer.
    const auto sentAt = std::chrono::steady_clock::now();
    ASSERT_TRUE(sender.SendTo(Datagram(1, 16, {5}), reflector.Address(1)));
    EXPECT_FALSE(receiver.ReceiveFrom().empty());
    EXPECT_GE(std::chrono::steady_clock::now() - sentAt, kDelay);
    // Polled, so the check holds even if the count rises only after the reply has arrived.
    EXPECT_TRUE(nettest::WaitUntil([&] { return reflector.Reflected() == 1; }));
}

TEST(RtpReflectorTest, AGivenPortIsSharedByAnotherReflector) {
    RtpReflector a({L"127.0.3.1"});
    ASSERT_TRUE(a.IsOpen());
    RtpReflector b({L"127.0.3.2"}, a.Port());
    ASSERT_TRUE(b.IsOpen());
    EXPECT_EQ(b.Port(), a.Port());
    // Host and port both equal those that a still holds, so opening must fail; b differs in host
    // and may share the port.
    RtpReflector taken({L"127.0.3.1"}, a.Port());
    EXPECT_FALSE(taken.IsOpen());
}

} // namespace
