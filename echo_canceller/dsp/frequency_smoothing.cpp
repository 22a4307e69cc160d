#include "dsp/frequency_smoothing.h"

#include <algorithm>

namespace aec {
namespace {

constexpr int kChunkBins = 256; // the sums of one run of bins, before their division

// Collects the rounded sums and counts of consecutive bins and divides them a run at a time.
class RoundedMeans {
public:
    RoundedMeans(TruncatedQuotientsKernel divide, int32_t* out) : _divide(divide), _out(out) {}
    ~RoundedMeans() { _Flush(); }

    // Rounded half away from zero: the sum moved away from zero by half the count, then the quotient
    // truncated. The sums stay far below 2^53, so the doubles hold them exactly, and the quotient's
    // fraction is at least 1 / count from an integer, so the division truncates exactly.
    void Add(int64_t sum, int64_t count) {
        _rounded[_used] = static_cast<double>(sum >= 0 ? sum + count / 2 : sum - count / 2);
        _counts[_used] = static_cast<double>(count);
        if (++_used == kChunkBins)
            _Flush();
    }

private:
    void _Flush() {
        _divide(_rounded, _counts, _used, _out);
        _out += _used;
        _used = 0;
    }

    TruncatedQuotientsKernel _divide;
    int32_t* _out;
    int _used = 0;
    double _rounded[kChunkBins];
    double _counts[kChunkBins];
};

} // namespace

void SmoothAcross(const int32_t* in, int bins, int width, int32_t* out) {
    SmoothAcross(BestKernelFamily(), in, bins, width, out);
}

void SmoothAcross(KernelFamily family, const int32_t* in, int bins, int width, int32_t* out) {
    RoundedMeans means(GetTruncatedQuotientsKernel(family), out);
    const int half = width / 2;
    int64_t sum = 0;
    int lo = 0;
    int hi = 0; // the window is in[lo .. hi - 1]
    const auto moveTo = [&](int k) {
        for (const int wantHi = std::min(bins, k + half + 1); hi < wantHi; ++hi)
            sum += in[hi];
        for (const int wantLo = std::max(0, k - half); lo < wantLo; ++lo)
            sum -= in[lo];
    };
    int k = 0;
    for (; k < bins && k <= half; ++k) {
        moveTo(k);
        means.Add(sum, hi - lo);
    }
    // Whole windows: one bin in, one out.
    for (; k + half < bins; ++k) {
        sum += int64_t{in[k + half]} - in[k - half - 1];
        means.Add(sum, width);
    }
    if (k > half + 1) {
        lo = k - 1 - half;
        hi = k + half;
    }
    for (; k < bins; ++k) {
        moveTo(k);
        means.Add(sum, hi - lo);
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
