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

} // namespace

void MagnitudeSpectrum(const int16_t* spectrum, int exp, int n, int log2n, int32_t* magnitude) {
    const int shift = exp + log2n;
    for (int k = 0; k < n / 2; ++k) {
        const int32_t re = spectrum[2 * k];
        const int32_t im = spectrum[2 * k + 1];
        const uint32_t sum = static_cast<uint32_t>(re * re) + static_cast<uint32_t>(im * im);
        magnitude[k] = Sat32(ShiftRound(Sqrt32(sum), shift));
    }
}

int32_t SpectrumLevel(const int32_t* magnitude, int bins) {
    uint64_t energy = 0;
    for (int k = 0; k < bins; ++k) {
        const uint64_t m = static_cast<uint64_t>(std::abs(static_cast<int64_t>(magnitude[k])));
        const uint64_t sq = m * m;
        energy = energy > UINT64_MAX - sq ? UINT64_MAX : energy + sq;
    }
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
    for (int k = 0; k < bins; ++k) {
        if (mic[k] <= 0) {
            gains[k] = 0;
            continue;
        }
        const int64_t kept = std::clamp<int64_t>(processed[k], 0, mic[k]);
        gains[k] = Sat16((kept << 15) / mic[k]);
    }
}

int ApplyBinGains(int16_t* spectrum, int exp, const int16_t* gains, int16_t compGain, int n) {
    // Products are the values times 2^28 (Q15 * Q13); find the shift back to 16 bits first.
    int64_t peak = 0;
    for (int k = 0; k < n / 2; ++k) {
        const int64_t g = static_cast<int64_t>(gains[k]) * compGain;
        peak = std::max({peak, std::abs(spectrum[2 * k] * g), std::abs(spectrum[2 * k + 1] * g)});
    }
    const int bits = 64 - std::countl_zero(static_cast<uint64_t>(peak));
    const int shift = std::max(0, bits - 15);
    for (int k = 0; k < n / 2; ++k) {
        const int64_t g = static_cast<int64_t>(gains[k]) * compGain;
        spectrum[2 * k] = Sat16(ShiftRound(spectrum[2 * k] * g, shift));
        spectrum[2 * k + 1] = Sat16(ShiftRound(spectrum[2 * k + 1] * g, shift));
    }
    spectrum[1] = 0;
    spectrum[n] = 0;
    spectrum[n + 1] = 0;
    return exp + 28 - shift;
}

} // namespace aec
