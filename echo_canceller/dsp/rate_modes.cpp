/*
 * Keeps the rate mode rows as constants and computes the Hann windows for their FFT sizes, handing
 * out references and pointers into static storage.
 */
#include "dsp/rate_modes.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace aec {
namespace {

constexpr std::array<RateMode, kRateModeCount> kModes = {{
    {{8000, 512, 9, 160}, 27279, 8691, 6809},
    {{16000, 1024, 10, 320}, 27279, 8989, 7411},
    {{22050, 1536, 11, 441}, 25063, 9714, 8039},
    {{32000, 2048, 11, 640}, 27279, 9291, 8010},
    {{44100, 3072, 12, 882}, 25063, 9754, 8661},
    {{48000, 3072, 12, 960}, 27405, 9714, 8618},
}};

constexpr std::array<int, 5> kWindowSizes = {512, 1024, 1536, 2048, 3072};

struct WindowTables {
    // Must hold the sum of kWindowSizes, since the constructor writes the windows end to end with
    // no bounds check.
    std::array<int16_t, 512 + 1024 + 1536 + 2048 + 3072> values;
    std::array<const int16_t*, kWindowSizes.size()> starts;

    WindowTables() {
        int16_t* out = values.data();
        for (size_t i = 0; i < kWindowSizes.size(); ++i) {
            const int n = kWindowSizes[i];
            starts[i] = out;
            for (int k = 0; k < n; ++k) {
                // Dividing by n - 1 puts a zero at both ends. Near the middle w rounds to 32768,
                // which int16_t cannot hold, hence the cap.
                const double w = 32768.0 * 0.5 * (1.0 - std::cos(2.0 * std::numbers::pi * k / (n - 1)));
                *out++ = static_cast<int16_t>(std::min(32767.0, std::round(w)));
            }
        }
    }
};

} // namespace

const RateMode& GetRateMode(int mode) {
    // Modes out of range take the nearest row: -1 gives the 8000 row.
    return kModes[static_cast<size_t>(std::clamp(mode, 0, kRateModeCount - 1))];
}

const int16_t* HannWindow(int fftSize) {
    static const WindowTables tables;
    for (size_t i = 0; i < kWindowSizes.size(); ++i)
        if (kWindowSizes[i] == fftSize)
            return tables.starts[i];
    return nullptr;
}

} // namespace aec
