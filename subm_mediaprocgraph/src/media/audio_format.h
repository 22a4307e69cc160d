#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

namespace Media {

// The samples the voice chain exchanges with a capture reader or a playback writer.
struct AudioFormat {
    uint32_t channels = 0;
    uint32_t sampleRate = 0;
    // The sample width the chain uses: 32 (float).
    uint32_t bitsPerSample = 0;

    friend bool operator==(const AudioFormat&, const AudioFormat&) = default;
};

// Receives bytes of 32-bit float samples; the callee copies what it keeps.
using AudioDataCallback = std::function<void(const void* data, size_t bytes)>;

} // namespace Media
