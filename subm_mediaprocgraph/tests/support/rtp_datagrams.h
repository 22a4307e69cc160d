#pragma once

#include "rtp/rtp_packet.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace mediatest {

// One RTP datagram of a mono payload type: frames samples of one value, with the sequence number.
inline std::vector<uint8_t> MonoDatagram(uint8_t payloadType, uint32_t frames, uint64_t sequence,
                                         float value) {
    Network::RtpPacket packet;
    packet.Create(payloadType, frames);
    const std::vector<float> samples(frames, value);
    packet.WriteChannel(samples.data(), 0, 1, 0, frames);
    Network::RtpHeader header = packet.GetHeader();
    header.SetSequence(sequence);
    packet.SetHeader(header);
    const Network::Packet& bytes = *packet.GetPacket();
    return std::vector<uint8_t>(bytes.Data(), bytes.Data() + bytes.Size());
}

// The samples of a mono RTP datagram.
inline std::vector<float> MonoSamples(const std::vector<uint8_t>& datagram) {
    auto packet = Network::Packet::Create(datagram.size());
    packet->Resize(datagram.size());
    std::memcpy(packet->Data(), datagram.data(), datagram.size());
    std::vector<float> samples(Network::RtpGetFrameCount(*packet));
    Network::RtpPacket::ReadChannel(*packet, samples.data(), 0, 1);
    return samples;
}

} // namespace mediatest
