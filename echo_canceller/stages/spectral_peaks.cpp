#include "stages/spectral_peaks.h"

#include "dsp/log_domain.h"

#include <algorithm>
#include <cstring>

namespace aec {
namespace {

constexpr int32_t kRise = 150;
constexpr int32_t kMargin = 600;
constexpr int32_t kFall = 1200;
constexpr int32_t kLowest = -5000;

} // namespace

void MarkSpectralPeaks(const int32_t* magnitude, int bins, bool active, uint8_t* presence) {
    if (!active) {
        std::memset(presence, 0, static_cast<size_t>(bins));
        return;
    }
    const LogTables log = GetLogTables();
    int32_t envelope = bins > 0 ? log.MagToLog(magnitude[0]) : 0;
    for (int k = 0; k < bins; ++k) {
        const int32_t level = log.MagToLog(magnitude[k]);
        // Written without branches: the comparisons go either way from bin to bin.
        envelope = std::min(std::max(level, envelope - kFall), envelope + kRise);
        presence[k] = static_cast<uint8_t>(static_cast<int>(level >= envelope + kMargin) &
                                           static_cast<int>(level >= kLowest));
    }
}

} // namespace aec
