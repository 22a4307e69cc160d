#pragma once

#include <cstdint>

namespace Network {

// The audio payload types of the voice datagrams (100 to 113): sampling rate, channel count and sample
// width. Only the lower 8 bits of a type are looked at; every other value is not an audio type and has
// rate, channels and width 0. Pure functions.
bool IsRtpAudioPayloadType(int type);
unsigned RtpBytesPerSample(int type);
unsigned RtpChannelCount(int type);
int RtpSampleRate(int type);

// The payload type of a rate and channel count (1, 16 or 17 channels at 16000, 32000 or 48000 Hz);
// 0 for every other pair.
uint8_t RtpPayloadTypeFor(int rate, int channels);

constexpr unsigned kRtpHeaderSize = 12;
unsigned RtpHeaderSize();

// The most frames a sender puts into one datagram of the type: floor(1472 / (channels × width + 12))
// (the header is counted once per frame); 0 for a type that is not an audio type.
unsigned RtpMaxFramesPerPacket(int type);

} // namespace Network
