#include "dsp/frequency_smoothing.h"

#include <algorithm>

namespace aec {

void SmoothAcross(const int32_t* in, int bins, int width, int32_t* out) {
    const int half = width / 2;
    int64_t sum = 0;
    int lo = 0;
    int hi = 0; // the window is in[lo .. hi - 1]
    for (int k = 0; k < bins; ++k) {
        const int wantHi = std::min(bins, k + half + 1);
        const int wantLo = std::max(0, k - half);
        for (; hi < wantHi; ++hi)
            sum += in[hi];
        for (; lo < wantLo; ++lo)
            sum -= in[lo];
        // Rounded half away from zero. The sums stay far below 2^53 and the quotient's fraction is at
        // least 1 / count from an integer, so the double division truncates exactly.
        const int64_t count = hi - lo;
        const int64_t rounded = (sum >= 0 ? sum : -sum) + count / 2;
        const auto q = static_cast<int64_t>(static_cast<double>(rounded) / static_cast<double>(count));
        out[k] = static_cast<int32_t>(sum >= 0 ? q : -q);
    }
}

} // namespace aec
