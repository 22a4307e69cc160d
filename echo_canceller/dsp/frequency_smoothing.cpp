#include "dsp/frequency_smoothing.h"

#include <algorithm>

namespace aec {
namespace {

constexpr int kChunkBins = 256; // the sums of one run of bins, before their division

} // namespace

void SmoothAcross(const int32_t* in, int bins, int width, int32_t* out) {
    SmoothAcross(BestKernelFamily(), in, bins, width, out);
}

void SmoothAcross(KernelFamily family, const int32_t* in, int bins, int width, int32_t* out) {
    const TruncatedQuotientsKernel divide = GetTruncatedQuotientsKernel(family);
    const int half = width / 2;
    double rounded[kChunkBins];
    double counts[kChunkBins];
    int64_t sum = 0;
    int lo = 0;
    int hi = 0; // the window is in[lo .. hi - 1]
    for (int start = 0; start < bins; start += kChunkBins) {
        const int end = std::min(bins, start + kChunkBins);
        for (int k = start; k < end; ++k) {
            const int wantHi = std::min(bins, k + half + 1);
            const int wantLo = std::max(0, k - half);
            for (; hi < wantHi; ++hi)
                sum += in[hi];
            for (; lo < wantLo; ++lo)
                sum -= in[lo];
            // Rounded half away from zero: the sum moved away from zero by half the count, then the
            // quotient truncated. The sums stay far below 2^53, so the doubles hold them exactly, and the
            // quotient's fraction is at least 1 / count from an integer, so the division truncates exactly.
            const int64_t count = hi - lo;
            rounded[k - start] = static_cast<double>(sum >= 0 ? sum + count / 2 : sum - count / 2);
            counts[k - start] = static_cast<double>(count);
        }
        divide(rounded, counts, end - start, out + start);
    }
}

void TruncatedQuotientsScalar(const double* num, const double* den, int count, int32_t* out) {
    for (int i = 0; i < count; ++i)
        out[i] = static_cast<int32_t>(num[i] / den[i]);
}

TruncatedQuotientsKernel GetTruncatedQuotientsKernel(KernelFamily family) {
#if defined(__x86_64__) || defined(__i386__)
    if (family == KernelFamily::Avx)
        return TruncatedQuotientsAvx;
    if (family == KernelFamily::Sse2)
        return TruncatedQuotientsSse2;
#else
    (void)family;
#endif
    return TruncatedQuotientsScalar;
}

} // namespace aec
