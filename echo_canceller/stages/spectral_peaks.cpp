#include "stages/spectral_peaks.h"

#include "dsp/log_levels.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace aec {
namespace {

constexpr int32_t kRise = 150;
constexpr int32_t kMargin = 600;
constexpr int32_t kFall = 1200;
constexpr int32_t kLowest = -5000;
constexpr int kRunBins = 256;

} // namespace

void MarkSpectralPeaks(const int32_t* magnitude, int bins, bool active, uint8_t* presence) {
    if (!active) {
        std::memset(presence, 0, static_cast<size_t>(bins));
        return;
    }
    // The levels of a run of bins at a time, then the envelope across them.
    std::array<int32_t, kRunBins> levels;
    int32_t envelope = 0;
    for (int from = 0; from < bins; from += kRunBins) {
        const int count = std::min(kRunBins, bins - from);
        MagnitudeLevels(magnitude + from, count, levels.data());
        if (from == 0)
            envelope = levels[0];
        for (int i = 0; i < count; ++i) {
            const int32_t level = levels[static_cast<size_t>(i)];
            // Written without branches: the comparisons go either way from bin to bin.
            envelope = std::min(std::max(level, envelope - kFall), envelope + kRise);
            presence[from + i] = static_cast<uint8_t>(static_cast<int>(level >= envelope + kMargin) &
                                                      static_cast<int>(level >= kLowest));
        }
    }
}

} // namespace aec
