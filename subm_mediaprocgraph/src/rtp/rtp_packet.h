#pragma once

#include "net/packet.h"
#include "rtp/rtp_payload_type.h"

#include <array>
#include <cstdint>
#include <memory>

namespace Network {

// The 12 header bytes of a voice datagram: 0x02, the payload type shifted left by one (marker in bit 0),
// sequence and timestamp big-endian, SSRC. A plain value.
struct RtpHeader {
    std::array<uint8_t, kRtpHeaderSize> bytes{};

    // Byte 1 shifted right by one; the marker bit is ignored.
    int GetPayloadType() const { return bytes[1] >> 1; }
    int GetSequence() const { return bytes[2] * 256 + bytes[3]; }
    // The low 16 bits of value, big-endian.
    void SetSequence(uint64_t value);
    // The low 32 bits of value, big-endian.
    void SetTimestamp(uint64_t value);
    uint32_t GetTimestamp() const;
};

// Frames that a datagram holds: (size − 12) / (channels × width), 0 when it is shorter than the header or
// its type is not an audio type.
unsigned RtpGetFrameCount(const Packet& packet);

// Holds one voice datagram while it is filled, or nothing. The packet is never shared with another
// holder while it is filled. One thread at a time.
class RtpPacket {
public:
    RtpPacket() = default;
    RtpPacket(const RtpPacket&) = delete;
    RtpPacket& operator=(const RtpPacket&) = delete;
    virtual ~RtpPacket() = default;

    // A new zeroed datagram with room for frames of an audio payload type; holds nothing for any other
    // type.
    void Create(int payloadType, unsigned frames);
    void Release() { _packet.reset(); }
    bool IsHeld() const { return _packet != nullptr; }
    const PacketPtr& GetPacket() const { return _packet; }

    // The header of the held packet; all zero when none is held.
    RtpHeader GetHeader() const;
    void SetHeader(const RtpHeader& header);
    unsigned GetChannelCount() const;
    unsigned GetFrameCount() const;

    // Writes count samples of one channel from startFrame on, sample i from samples[i × stride]; count is
    // cut to the frames left. Nothing for no packet, a non-audio type, a channel beyond the type's or a
    // start frame beyond the packet's frames.
    void WriteChannel(const float* samples, unsigned channel, unsigned stride, unsigned startFrame,
                      unsigned count);
    // Decodes every frame of one channel into out[i × stride]; nothing for a non-audio type or a channel
    // beyond the type's.
    static void ReadChannel(const Packet& packet, float* out, unsigned channel, unsigned stride);

private:
    PacketPtr _packet;
};

} // namespace Network
