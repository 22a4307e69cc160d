/*
 * Builds and reads voice datagrams in place: a 12-byte header, then the samples interleaved frame
 * after frame. The payload type in byte 1 is the sole record of the layout, so channel count,
 * sample width and frame count are derived from it and the datagram's size on each call. Create
 * therefore has to come before SetHeader and WriteChannel, which do nothing while no packet is
 * held.
 */
#include "rtp/rtp_packet.h"

#include "rtp/rtp_samples.h"

#include <algorithm>
#include <cstring>

namespace Network {
namespace {

constexpr uint8_t kVersionByte = 0x02;
constexpr size_t kSequenceOffset = 2;
constexpr size_t kTimestampOffset = 4;
constexpr size_t kTimestampBytes = 4;

// 0 stands for a datagram too short for a header. It is not an audio type, so channels and width
// become 0 and callers stop before they touch the data.
int PayloadTypeOf(const Packet& packet) {
    return packet.Size() < kRtpHeaderSize ? 0 : packet.Data()[1] >> 1;
}

// The byte of channel c of frame f in a packet of the given layout.
size_t SampleOffset(unsigned frame, unsigned channel, unsigned channels, unsigned width) {
    // Type 100 (2 channels, 3 bytes): frame 2, channel 1 starts at 12 + (2 × 2 + 1) × 3 = 27.
    return kRtpHeaderSize + (size_t{frame} * channels + channel) * width;
}

} // namespace

// 65537 is stored as 00 01, so a caller can keep a running 64-bit counter and let the stored
// number wrap.
void RtpHeader::SetSequence(uint64_t value) {
    bytes[kSequenceOffset] = static_cast<uint8_t>(value >> 8);
    bytes[kSequenceOffset + 1] = static_cast<uint8_t>(value);
}

void RtpHeader::SetTimestamp(uint64_t value) {
    for (size_t i = 0; i < kTimestampBytes; ++i)
        bytes[kTimestampOffset + i] = static_cast<uint8_t>(value >> (8 * (kTimestampBytes - 1 - i)));
}

uint32_t RtpHeader::GetTimestamp() const {
    uint32_t value = 0;
    for (size_t i = 0; i < kTimestampBytes; ++i)
        value = (value << 8) | bytes[kTimestampOffset + i];
    return value;
}

unsigned RtpGetFrameCount(const Packet& packet) {
    const int type = PayloadTypeOf(packet);
    const unsigned frameBytes = RtpChannelCount(type) * RtpBytesPerSample(type);
    // Guards the division and also covers a datagram shorter than the header, for which the
    // subtraction below would wrap.
    if (frameBytes == 0)
        return 0;
    // A partial frame at the end is not counted: 100 bytes of type 100 give (100 − 12) / 6 = 14
    // frames.
    return static_cast<unsigned>((packet.Size() - kRtpHeaderSize) / frameBytes);
}

void RtpPacket::Create(int payloadType, unsigned frames) {
    _packet.reset();
    if (!IsRtpAudioPayloadType(payloadType))
        return;
    // Widened to 64 bits before multiplying, so a large frame count cannot wrap. 480 frames of
    // type 110 need 12 + 480 × 1 × 2 = 972 bytes.
    const uint64_t size =
        kRtpHeaderSize + uint64_t{frames} * RtpChannelCount(payloadType) * RtpBytesPerSample(payloadType);
    _packet = Packet::Create(size);
    _packet->Resize(size);
    _packet->Data()[0] = kVersionByte;
    _packet->Data()[1] = static_cast<uint8_t>((payloadType & 0x7F) << 1);
}

RtpHeader RtpPacket::GetHeader() const {
    RtpHeader header;
    if (_packet && _packet->Size() >= kRtpHeaderSize)
        std::memcpy(header.bytes.data(), _packet->Data(), kRtpHeaderSize);
    return header;
}

// Replaces all 12 bytes, the payload type included. Starting from GetHeader and changing only the
// numbers keeps the layout for which Create sized the packet.
void RtpPacket::SetHeader(const RtpHeader& header) {
    if (_packet && _packet->Size() >= kRtpHeaderSize)
        std::memcpy(_packet->Data(), header.bytes.data(), kRtpHeaderSize);
}

unsigned RtpPacket::GetChannelCount() const {
    return _packet ? RtpChannelCount(PayloadTypeOf(*_packet)) : 0;
}

unsigned RtpPacket::GetFrameCount() const {
    return _packet ? RtpGetFrameCount(*_packet) : 0;
}

void RtpPacket::WriteChannel(const float* samples, unsigned channel, unsigned stride, unsigned startFrame,
                             unsigned count) {
    const unsigned frames = GetFrameCount();
    const unsigned channels = GetChannelCount();
    if (frames == 0 || channel >= channels || startFrame >= frames)
        return;
    const unsigned width = RtpBytesPerSample(PayloadTypeOf(*_packet));
    // startFrame is below frames here, so the difference cannot wrap. With 480 frames, start 400
    // and count 200, 80 samples are written.
    count = std::min(count, frames - startFrame);
    uint8_t* data = _packet->Data();
    for (unsigned i = 0; i < count; ++i)
        RtpWriteSample(data + SampleOffset(startFrame + i, channel, channels, width), width,
                       samples[size_t{i} * stride]);
}

void RtpPacket::ReadChannel(const Packet& packet, float* out, unsigned channel, unsigned stride) {
    const int type = PayloadTypeOf(packet);
    const unsigned channels = RtpChannelCount(type);
    if (channel >= channels)
        return;
    const unsigned width = RtpBytesPerSample(type);
    const unsigned frames = RtpGetFrameCount(packet);
    const uint8_t* data = packet.Data();
    for (unsigned i = 0; i < frames; ++i)
        out[size_t{i} * stride] = RtpReadSample(data + SampleOffset(i, channel, channels, width), width);
}

} // namespace Network
