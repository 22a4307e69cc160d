/*
 * Answers questions about an audio payload type from one constant table, so rate, channels and
 * sample width of a type stay together. A type outside the table yields an all-zero format, which
 * the public functions test for or pass on. The lookup from rate and channels uses a second,
 * smaller table whose entries have to agree with the first.
 */
#include "rtp/rtp_payload_type.h"

#include <array>
#include <cstddef>

namespace Network {
namespace {

struct PayloadFormat {
    int rate = 0;
    unsigned channels = 0;
    unsigned bytesPerSample = 0;
};

constexpr int kFirstAudioType = 100;
constexpr unsigned kTypeMask = 0xFF;
constexpr unsigned kMaxDatagramBytes = 1472;

// The position is the key: entry i describes type 100 + i, so an entry inserted in the middle
// would renumber those after it.
constexpr std::array<PayloadFormat, 14> kFormats = {{
    {48000, 2, 3},  // 100
    {44100, 2, 3},  // 101
    {16000, 5, 2},  // 102
    {16000, 9, 2},  // 103
    {16000, 13, 2}, // 104
    {16000, 16, 2}, // 105
    {16000, 17, 2}, // 106
    {16000, 1, 2},  // 107
    {48000, 17, 2}, // 108
    {48000, 16, 2}, // 109
    {48000, 1, 2},  // 110
    {32000, 17, 2}, // 111
    {32000, 16, 2}, // 112
    {32000, 1, 2},  // 113
}};

// The channel counts and rates that have a type of their own (the inverse lookup).
struct TypeForPair {
    int rate;
    int channels;
    uint8_t type;
};
// Types 100 to 104 have no entry, so 48000 Hz with 2 channels gives 0.
constexpr std::array<TypeForPair, 9> kTypeForPair = {{
    {16000, 1, 107},
    {16000, 16, 105},
    {16000, 17, 106},
    {32000, 1, 113},
    {32000, 16, 112},
    {32000, 17, 111},
    {48000, 1, 110},
    {48000, 16, 109},
    {48000, 17, 108},
}};

PayloadFormat FormatOf(int type) {
    // Signed, so that types below 100 turn negative instead of huge: 99 gives −1 and 114 gives 14,
    // both refused, while 356 is masked to 100 and gives 0.
    const int index = static_cast<int>(static_cast<unsigned>(type) & kTypeMask) - kFirstAudioType;
    if (index < 0 || index >= static_cast<int>(kFormats.size()))
        return {};
    return kFormats[static_cast<size_t>(index)];
}

} // namespace

bool IsRtpAudioPayloadType(int type) {
    return FormatOf(type).channels != 0;
}

unsigned RtpBytesPerSample(int type) {
    return FormatOf(type).bytesPerSample;
}

unsigned RtpChannelCount(int type) {
    return FormatOf(type).channels;
}

int RtpSampleRate(int type) {
    return FormatOf(type).rate;
}

uint8_t RtpPayloadTypeFor(int rate, int channels) {
    for (const TypeForPair& pair : kTypeForPair)
        if (pair.rate == rate && pair.channels == channels)
            return pair.type;
    return 0;
}

unsigned RtpHeaderSize() {
    return kRtpHeaderSize;
}

unsigned RtpMaxFramesPerPacket(int type) {
    const PayloadFormat format = FormatOf(type);
    if (format.channels == 0)
        return 0;
    // Type 108 gives 1472 / (17 × 2 + 12) = 32 frames, type 110 gives 1472 / (1 × 2 + 12) = 105.
    return kMaxDatagramBytes / (format.channels * format.bytesPerSample + kRtpHeaderSize);
}

} // namespace Network
