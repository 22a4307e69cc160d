#include "dsp/spectrum.h"

#include "dsp/fixed_point.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdlib>

namespace aec {
namespace {

constexpr int32_t kLevelOffset = 427;
constexpr int32_t kLowestLevel = -12426;
constexpr int kFullScaleEnergyLog2 = 30; // one bin at Q15 full scale
constexpr int kMaxGainDb = 30;
constexpr int kMaxRightShift = 20; // the magnitudes' shifts are limited to these
constexpr int kMaxLeftShift = 31;

struct DbTable {
    std::array<DbGain, 2 * kMaxGainDb + 1> rows;
    DbTable() {
        for (int db = -kMaxGainDb; db <= kMaxGainDb; ++db) {
            int exponent = 0;
            const double m = std::frexp(std::pow(10.0, db / 20.0), &exponent);
            rows[static_cast<size_t>(db + kMaxGainDb)] = {Sat16(std::lround(m * 32768.0)), exponent};
        }
    }
};

// floor(sqrt(re^2 + im^2)): the double square root is correctly rounded, and the root of a sum below
// 2^32 is never close enough to an integer for the truncation to go wrong.
inline int32_t RootOfSquares(int32_t re, int32_t im) {
    return static_cast<int32_t>(std::sqrt(static_cast<double>(re * re) + static_cast<double>(im * im)));
}

inline uint32_t Magnitude(int32_t v) {
    const uint32_t sign = static_cast<uint32_t>(v >> 31);
    return (static_cast<uint32_t>(v) ^ sign) - sign;
}

// Below this peak no sum of kMaxPlainBins squares can reach 2^63, so the sum needs no saturation.
constexpr uint32_t kPlainSumPeak = 1u << 26;
constexpr int kMaxPlainBins = 2048;

// Sum of squares in 64 bits, saturating at the largest value. The plain sum runs first; the bits of all
// magnitudes together tell whether it could have overflowed.
uint64_t SumOfSquares(bool avx2, const int32_t* magnitude, int bins) {
    PlainSquares plain;
    int done = 0;
#if defined(__x86_64__) || defined(__i386__)
    if (avx2)
        done = PlainSquaresAvx2(magnitude, bins, plain);
#else
    (void)avx2;
#endif
    PlainSquaresScalar(magnitude, done, bins, plain);
    if (plain.bits < kPlainSumPeak && bins <= kMaxPlainBins)
        return plain.energy;
    uint64_t energy = 0;
    for (int k = 0; k < bins; ++k) {
        const uint64_t m = Magnitude(magnitude[k]);
        const uint64_t sq = m * m;
        energy = energy > UINT64_MAX - sq ? UINT64_MAX : energy + sq;
    }
    return energy;
}

} // namespace

void MagnitudeSpectrum(const int16_t* spectrum, int exp, int n, int log2n, int32_t* magnitude) {
    MagnitudeSpectrum(BestHasAvx2(), spectrum, exp, n, log2n, magnitude);
}

void MagnitudeSpectrum(bool avx2, const int16_t* spectrum, int exp, int n, int log2n, int32_t* magnitude) {
    const int shift = std::clamp(exp + log2n, -kMaxLeftShift, kMaxRightShift);
    const int bins = n / 2;
    int done = 0;
#if defined(__x86_64__) || defined(__i386__)
    if (avx2)
        done = ShiftedMagnitudesAvx2(spectrum, shift, bins, magnitude);
#else
    (void)avx2;
#endif
    ShiftedMagnitudesScalar(spectrum, shift, done, bins, magnitude);
}

void ShiftedMagnitudesScalar(const int16_t* spectrum, int shift, int from, int to, int32_t* magnitude) {
    // Roots are at most 46341, so a rounding right shift stays in 32 bits and a left shift saturates
    // against a fixed limit.
    if (shift > 0) {
        const int32_t half = 1 << (shift - 1);
        for (int k = from; k < to; ++k)
            magnitude[k] = (RootOfSquares(spectrum[2 * k], spectrum[2 * k + 1]) + half) >> shift;
        return;
    }
    const int s = -shift;
    const int32_t limit = INT32_MAX >> s;
    for (int k = from; k < to; ++k) {
        const int32_t root = RootOfSquares(spectrum[2 * k], spectrum[2 * k + 1]);
        magnitude[k] = root > limit ? INT32_MAX : root << s;
    }
}

void PlainSquaresScalar(const int32_t* magnitude, int from, int to, PlainSquares& sums) {
    for (int k = from; k < to; ++k) {
        const uint32_t m = Magnitude(magnitude[k]);
        sums.bits |= m;
        sums.energy += static_cast<uint64_t>(m) * m;
    }
}

int32_t SpectrumLevel(const int32_t* magnitude, int bins) {
    return SpectrumLevel(BestHasAvx2(), magnitude, bins);
}

int32_t SpectrumLevel(bool avx2, const int32_t* magnitude, int bins) {
    const uint64_t energy = SumOfSquares(avx2, magnitude, bins);
    if (energy == 0)
        return kSilentLevel;
    // 10 log10(E) = 3.0103 log2(E); log2 in Q16, level in hundredths of a dB.
    const int64_t log2 = Log2Q16(energy) - (int64_t{kFullScaleEnergyLog2} << 16);
    const int32_t level = static_cast<int32_t>((log2 * 30103) / (100 * 65536)) + kLevelOffset;
    return level < kLowestLevel ? kSilentLevel : level;
}

DbGain DbToGain(int db) {
    static const DbTable table;
    return table.rows[static_cast<size_t>(std::clamp(db, -kMaxGainDb, kMaxGainDb) + kMaxGainDb)];
}

int ApplyGain(int16_t* spectrum, int exp, int n, DbGain gain) {
    for (int i = 0; i < n + 2; ++i)
        spectrum[i] = static_cast<int16_t>((spectrum[i] * gain.mantissa) >> 15);
    return exp - gain.exponent;
}

void BinGains(const int32_t* processed, const int32_t* mic, int bins, int16_t* gains) {
    // The quotient is at most 2^15 and its divisor below 2^31, so a double division truncates to the
    // exact integer quotient.
    for (int k = 0; k < bins; ++k) {
        const int32_t m = mic[k];
        const int32_t kept = std::clamp(processed[k], 0, std::max(m, 0));
        const double q = static_cast<double>(kept) * 32768.0 / static_cast<double>(m > 0 ? m : 1);
        gains[k] = m > 0 ? static_cast<int16_t>(std::min(q, 32767.0)) : int16_t{0};
    }
}

int64_t GainedPeakScalar(const int16_t* spectrum, const int16_t* gains, int16_t compGain, int from, int to) {
    // Products are the values times 2^28 (Q15 * Q13).
    int64_t peak = 0;
    for (int k = from; k < to; ++k) {
        const int64_t g = static_cast<int64_t>(gains[k]) * compGain;
        peak = std::max({peak, std::abs(spectrum[2 * k] * g), std::abs(spectrum[2 * k + 1] * g)});
    }
    return peak;
}

void StoreGainedScalar(int16_t* spectrum, const int16_t* gains, int16_t compGain, int shift, int from,
                       int to) {
    for (int k = from; k < to; ++k) {
        const int64_t g = static_cast<int64_t>(gains[k]) * compGain;
        spectrum[2 * k] = Sat16(ShiftRound(spectrum[2 * k] * g, shift));
        spectrum[2 * k + 1] = Sat16(ShiftRound(spectrum[2 * k + 1] * g, shift));
    }
}

namespace {

struct GainKernels {
    GainedPeakKernel peak;
    StoreGainedKernel store;
};

GainKernels GetGainKernels(KernelFamily family) {
#if defined(__x86_64__) || defined(__i386__)
    if (family == KernelFamily::Avx)
        return {GainedPeakAvx, StoreGainedAvx};
    if (family == KernelFamily::Sse2)
        return {GainedPeakSse2, StoreGainedSse2};
#else
    (void)family;
#endif
    return {nullptr, nullptr};
}

} // namespace

int ApplyBinGains(int16_t* spectrum, int exp, const int16_t* gains, int16_t compGain, int n) {
    return ApplyBinGains(BestKernelFamily(), spectrum, exp, gains, compGain, n);
}

int ApplyBinGains(KernelFamily family, int16_t* spectrum, int exp, const int16_t* gains, int16_t compGain,
                  int n) {
    const int bins = n / 2;
    const GainKernels kernels = GetGainKernels(family);
    // The shift back to 16 bits first, from the largest product.
    GainedPeak vector{0, 0};
    if (kernels.peak != nullptr)
        vector = kernels.peak(spectrum, gains, compGain, bins);
    const int64_t peak =
        std::max(vector.peak, GainedPeakScalar(spectrum, gains, compGain, vector.bins, bins));
    const int bits = 64 - std::countl_zero(static_cast<uint64_t>(peak));
    const int shift = std::max(0, bits - 15);
    const int done = kernels.store != nullptr ? kernels.store(spectrum, gains, compGain, shift, bins) : 0;
    StoreGainedScalar(spectrum, gains, compGain, shift, done, bins);
    spectrum[1] = 0;
    spectrum[n] = 0;
    spectrum[n + 1] = 0;
    return exp + 28 - shift;
}

} // namespace aec
