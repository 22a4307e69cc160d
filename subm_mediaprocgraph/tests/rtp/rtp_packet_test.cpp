/*
 * Pins down the wire format of the audio packets from three sides: the payload type table, the
 * header with the packet around it, and the coding of single samples. Expected values are written
 * out as literal bytes, so a change in layout or byte order shows even if writer and reader change
 * together. A payload type decides the channel count and sample width, and these in turn decide
 * how a datagram's length becomes a frame count and where each channel's samples lie.
 */
#include "rtp/rtp_packet.h"

#include "rtp/rtp_payload_type.h"
#include "rtp/rtp_samples.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <vector>

namespace {

using namespace Network;

using Bytes = std::vector<uint8_t>;

Bytes HeaderBytes(const RtpHeader& header) {
    return Bytes(header.bytes.begin(), header.bytes.end());
}

struct FormatCase {
    int type;
    int rate;
    unsigned channels;
    unsigned width;
};

constexpr FormatCase kFormats[] = {
    {100, 48000, 2, 3},  {101, 44100, 2, 3},  {102, 16000, 5, 2},  {103, 16000, 9, 2},  {104, 16000, 13, 2},
    {105, 16000, 16, 2}, {106, 16000, 17, 2}, {107, 16000, 1, 2},  {108, 48000, 17, 2}, {109, 48000, 16, 2},
    {110, 48000, 1, 2},  {111, 32000, 17, 2}, {112, 32000, 16, 2}, {113, 32000, 1, 2},
};

TEST(RtpPayloadTypeTest, TableGivesRateChannelsAndWidth) {
    for (const FormatCase& c : kFormats) {
        SCOPED_TRACE(c.type);
        EXPECT_TRUE(IsRtpAudioPayloadType(c.type));
        EXPECT_EQ(RtpSampleRate(c.type), c.rate);
        EXPECT_EQ(RtpChannelCount(c.type), c.channels);
        EXPECT_EQ(RtpBytesPerSample(c.type), c.width);
        // The division rounds down: type 110 gives 1472 / (2 + 12) = 105 frames and type 100 gives
        // 1472 / (6 + 12) = 81.
        EXPECT_EQ(RtpMaxFramesPerPacket(c.type), 1472u / (c.channels * c.width + 12));
    }
}

TEST(RtpPayloadTypeTest, EveryOtherByteIsNoAudioType) {
    for (int type = 0; type < 256; ++type) {
        if (type >= 100 && type <= 113)
            continue;
        SCOPED_TRACE(type);
        EXPECT_FALSE(IsRtpAudioPayloadType(type));
        EXPECT_EQ(RtpSampleRate(type), 0);
        EXPECT_EQ(RtpChannelCount(type), 0u);
        EXPECT_EQ(RtpBytesPerSample(type), 0u);
        EXPECT_EQ(RtpMaxFramesPerPacket(type), 0u);
    }
}

// The argument is an int, but only its lowest 8 bits select the type: 366 counts as 110, -151 as
// 105 and -1 as 255, which is no audio type.
TEST(RtpPayloadTypeTest, OnlyTheLowByteCounts) {
    EXPECT_TRUE(IsRtpAudioPayloadType(256 + 110));
    EXPECT_EQ(RtpChannelCount(0x100 + 100), 2u);
    EXPECT_FALSE(IsRtpAudioPayloadType(256 * 3 + 99));
    EXPECT_TRUE(IsRtpAudioPayloadType(-256 + 105));
    EXPECT_FALSE(IsRtpAudioPayloadType(-1));
}

// 0 means that no type fits. The lookup is not a full inverse of the table above: 48000 Hz with 2
// channels gives 0, although type 100 has that format.
TEST(RtpPayloadTypeTest, TypeForRateAndChannels) {
    struct Case {
        int rate;
        int channels;
        int type;
    };
    const Case cases[] = {
        {16000, 1, 107},  {32000, 1, 113},  {48000, 1, 110},  {16000, 16, 105}, {32000, 16, 112},
        {48000, 16, 109}, {16000, 17, 106}, {32000, 17, 111}, {48000, 17, 108}, {44100, 1, 0},
        {48000, 2, 0},    {8000, 1, 0},     {999, 1, 0},      {0, 0, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RtpPayloadTypeFor(c.rate, c.channels), c.type) << c.rate << "/" << c.channels;
}

TEST(RtpPayloadTypeTest, HeaderSizeAndOneChannelBound) {
    EXPECT_EQ(RtpHeaderSize(), 12u);
    EXPECT_EQ(RtpMaxFramesPerPacket(110), 105u);
}

TEST(RtpHeaderTest, FreshPacketThenSequenceAndTimestamp) {
    RtpPacket packet;
    packet.Create(110, 48);
    RtpHeader header = packet.GetHeader();
    EXPECT_EQ(HeaderBytes(header), (Bytes{0x02, 0xDC, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    header.SetSequence(0x1234);
    header.SetTimestamp(0x01020304);
    // The header was changed in a local copy, so it reaches the packet only through SetHeader.
    // Both counters are stored with the high byte first.
    packet.SetHeader(header);
    EXPECT_EQ(HeaderBytes(packet.GetHeader()),
              (Bytes{0x02, 0xDC, 0x12, 0x34, 0x01, 0x02, 0x03, 0x04, 0, 0, 0, 0}));
    EXPECT_EQ(packet.GetHeader().GetSequence(), 0x1234);
    EXPECT_EQ(packet.GetHeader().GetTimestamp(), 0x01020304u);
    EXPECT_EQ(packet.GetPacket()->Size(), 12u + 96u);
}

TEST(RtpHeaderTest, LowBitsOfCountersAreWritten) {
    RtpHeader header;
    // The sequence keeps 16 bits and the timestamp 32, so wider counters can be passed in and wrap
    // by themselves.
    header.SetSequence(0x1'0000 + 7);
    header.SetTimestamp(0x1'0000'0000ull + 9);
    EXPECT_EQ(header.GetSequence(), 7);
    EXPECT_EQ(header.GetTimestamp(), 9u);
}

TEST(RtpHeaderTest, MarkerBitIsIgnoredOnRead) {
    RtpHeader header;
    // The lowest bit of this byte is the marker and the other seven are the type: 0xDD and 0xDC
    // both give 110 when shifted right by one.
    header.bytes[1] = 0xDD;
    EXPECT_EQ(header.GetPayloadType(), 110);
    header.bytes[1] = 0xDC;
    EXPECT_EQ(header.GetPayloadType(), 110);
}

TEST(RtpPacketTest, FrameCountFollowsLengthAndDropsPartialFrame) {
    // 97 payload bytes are 48 whole frames of 2 bytes and one spare byte, which is not counted.
    Packet datagram(12 + 97);
    datagram.Resize(12 + 97);
    datagram.Data()[1] = 110 << 1;
    EXPECT_EQ(RtpGetFrameCount(datagram), 48u);
    // Shorter than the header, so the count must be 0; subtracting 12 from an unsigned length of 5
    // would wrap to a huge number.
    Packet shorter(5);
    shorter.Resize(5);
    shorter.Data()[1] = 110 << 1;
    EXPECT_EQ(RtpGetFrameCount(shorter), 0u);
    datagram.Data()[1] = 99 << 1;
    EXPECT_EQ(RtpGetFrameCount(datagram), 0u);
}

TEST(RtpPacketTest, NonAudioTypeHoldsNothingAndIgnoresWrites) {
    RtpPacket packet;
    packet.Create(0, 48);
    EXPECT_FALSE(packet.IsHeld());
    EXPECT_EQ(packet.GetFrameCount(), 0u);
    EXPECT_EQ(packet.GetChannelCount(), 0u);
    const float samples[2] = {0.5f, 0.5f};
    packet.WriteChannel(samples, 0, 1, 0, 2);
    packet.SetHeader(RtpHeader{});
    EXPECT_EQ(HeaderBytes(packet.GetHeader()), Bytes(12, 0));
}

TEST(RtpPacketTest, WriteChannelInterleavesAndCutsCount) {
    RtpPacket packet;
    packet.Create(100, 3); // two 24-bit channels
    const float left[] = {1.0f, -1.0f, -0.5f, 0.25f};
    const float right[] = {1.0f, 0.0f, 0.0f};
    packet.WriteChannel(left, 0, 1, 0, 4); // cut to 3 frames
    // The arguments are samples, channel, stride, first frame and count. Only frame 2 is left from
    // here, so the count of 5 is cut to 1 and right[0] lands there; frames 0 and 1 of this channel
    // stay zero.
    packet.WriteChannel(right, 1, 1, 2, 5);
    packet.WriteChannel(right, 2, 1, 0, 3); // no third channel
    packet.WriteChannel(right, 1, 1, 3, 1); // beyond the last frame
    const uint8_t* payload = packet.GetPacket()->Data() + 12;
    EXPECT_EQ(Bytes(payload, payload + 18),
              (Bytes{0x7F, 0xFF, 0xFF, 0, 0, 0, 0x80, 0, 0, 0, 0, 0, 0xC0, 0, 0x01, 0x7F, 0xFF, 0xFF}));
}

TEST(RtpPacketTest, WriteChannelWithStride) {
    RtpPacket packet;
    packet.Create(110, 2);
    const float interleaved[] = {0.5f, 9.0f, -1.0f, 9.0f};
    packet.WriteChannel(interleaved, 0, 2, 0, 2);
    const uint8_t* payload = packet.GetPacket()->Data() + 12;
    // The stride of 2 skips the 9.0 values. 0.5 becomes 16383, or 0x3FFF, and -1.0 becomes -32767,
    // or 0x8001, each with the low byte first.
    EXPECT_EQ(Bytes(payload, payload + 4), (Bytes{0xFF, 0x3F, 0x01, 0x80}));
}

TEST(RtpPacketTest, ReadChannelDecodesEveryFrame) {
    Packet datagram(12 + 6);
    datagram.Resize(12 + 6);
    datagram.Data()[1] = 110 << 1;
    const uint8_t payload[] = {0xFF, 0x7F, 0x01, 0x80, 0x00, 0x80};
    std::copy(std::begin(payload), std::end(payload), datagram.Data() + 12);
    float out[6] = {7, 7, 7, 7, 7, 7};
    RtpPacket::ReadChannel(datagram, out, 0, 2);
    EXPECT_EQ(out[0], 1.0f);
    EXPECT_EQ(out[2], -1.0f);
    // The bytes 0x00, 0x80 are -32768, one step beyond the -32767 that stands for -1.0. Reading
    // does not clamp, so the result lies slightly below -1.
    EXPECT_LT(out[4], -1.0f);
    EXPECT_EQ(out[1], 7.0f);
    RtpPacket::ReadChannel(datagram, out, 1, 1); // no second channel
    EXPECT_EQ(out[1], 7.0f);
}

TEST(RtpPacketTest, ReadChannelOf24BitTakesSignFromFirstByte) {
    Packet datagram(12 + 12);
    datagram.Resize(12 + 12);
    datagram.Data()[1] = 100 << 1;
    // Two frames of two 3-byte samples, high byte first. Channel 0 holds 0x7FFFFF and 0xC00001,
    // which is -4194303 and so about -0.5; channel 1 holds 0 and 0x800000, the lowest 24-bit
    // value.
    const uint8_t payload[] = {0x7F, 0xFF, 0xFF, 0, 0, 0, 0xC0, 0x00, 0x01, 0x80, 0, 0};
    std::copy(std::begin(payload), std::end(payload), datagram.Data() + 12);
    float out[2] = {};
    RtpPacket::ReadChannel(datagram, out, 0, 1);
    EXPECT_EQ(out[0], 1.0f);
    EXPECT_NEAR(out[1], -0.5f, 1e-6);
    RtpPacket::ReadChannel(datagram, out, 1, 1);
    EXPECT_EQ(out[0], 0.0f);
    EXPECT_LT(out[1], -1.0f);
}

struct EncodeCase {
    float v;
    int32_t s16;
    int32_t s24;
};

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Fractions are cut toward zero: 0.5 * 32767 = 16383.5 becomes 16383. The widths differ at the
// bottom, where -1.0 gives -32767 in 16 bits but the full -8388608 in 24.
const EncodeCase kEncodeCases[] = {
    {1.0f, 32767, 8388607},
    {1.5f, 32767, 8388607},
    {-1.0f, -32767, -8388608},
    {-3.0f, -32767, -8388608},
    {0.5f, 16383, 4194303},
    {-0.5f, -16383, -4194303},
    {0.0f, 0, 0},
    {kInf, 32767, 8388607},
    {-kInf, -32767, -8388608},
    {1e30f, 32767, 8388607},
    {-1e30f, -32767, -8388608},
    {kNaN, 0, 0},
    {-kNaN, 0, 0},
};

// Infinities, huge values and NaN have to be dealt with before the conversion, because turning a
// float that does not fit into an integer is undefined in C++.
TEST(RtpSamplesTest, EncodesWithClampAndNaNAsSilence) {
    for (const EncodeCase& c : kEncodeCases) {
        SCOPED_TRACE(c.v);
        EXPECT_EQ(RtpEncodeSample16(c.v), c.s16);
        EXPECT_EQ(RtpEncodeSample24(c.v), c.s24);
    }
}

TEST(RtpSamplesTest, ByteOrderOfBothWidths) {
    struct Case {
        float v;
        unsigned width;
        Bytes bytes;
    };
    const Case cases[] = {
        {1.0f, 2, {0xFF, 0x7F}},        {1.5f, 2, {0xFF, 0x7F}},
        {-1.0f, 2, {0x01, 0x80}},       {-3.0f, 2, {0x01, 0x80}},
        {0.5f, 2, {0xFF, 0x3F}},        {1.0f, 3, {0x7F, 0xFF, 0xFF}},
        {-1.0f, 3, {0x80, 0x00, 0x00}}, {-0.5f, 3, {0xC0, 0x00, 0x01}},
        {kNaN, 3, {0, 0, 0}},           {kNaN, 2, {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.v);
        // Filled with a pattern that none of the cases expects, so a byte left unwritten makes the
        // comparison fail.
        Bytes out(c.width, 0xAA);
        RtpWriteSample(out.data(), c.width, c.v);
        EXPECT_EQ(out, c.bytes);
        // NaN is written as zero and cannot be compared with itself, so it is left out of the
        // round trip.
        if (!std::isnan(c.v)) {
            EXPECT_NEAR(RtpReadSample(c.bytes.data(), c.width), std::clamp(c.v, -1.0f, 1.0f), 1e-4);
        }
    }
}

TEST(RtpSamplesTest, DecodesFullScaleExactly) {
    EXPECT_EQ(RtpDecodeSample16(0x7FFF), 1.0f);
    EXPECT_EQ(RtpDecodeSample16(static_cast<int16_t>(0x8001)), -1.0f);
    // The divisor is 32767, so -32768 decodes to about -1.00003.
    EXPECT_LT(RtpDecodeSample16(-32768), -1.0f);
    EXPECT_EQ(RtpDecodeSample24(8388607), 1.0f);
    EXPECT_LT(RtpDecodeSample24(-8388608), -1.0f);
}

} // namespace
