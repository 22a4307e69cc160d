#pragma once

#include "stages/kernel_family.h"

#include <cstdint>

// Operations on 16-bit spectra (n + 2 interleaved values of bins 0 .. n/2 with one exponent) and on
// 32-bit magnitude spectra (n/2 bins, Q15: 32768 is a full-scale bin, the same scale in every frame).
namespace aec {

inline constexpr int32_t kSilentLevel = -12000;

// |X_k| for k < n/2, scaled by 2^-(exp + log2n). The plain call runs the AVX2 form where the processor
// has it; both forms give the same magnitudes.
void MagnitudeSpectrum(const int16_t* spectrum, int exp, int n, int log2n, int32_t* magnitude);
void MagnitudeSpectrum(bool avx2, const int16_t* spectrum, int exp, int n, int log2n, int32_t* magnitude);

// The magnitudes of bins from .. to - 1 shifted right by shift (rounding, shift > 0) or left by -shift
// (saturating); the shift lies in -31 .. 20. The AVX2 form does whole vectors of bins from bin 0 and
// returns how many it did (x86 only; run it only where the processor has AVX2).
void ShiftedMagnitudesScalar(const int16_t* spectrum, int shift, int from, int to, int32_t* magnitude);
int ShiftedMagnitudesAvx2(const int16_t* spectrum, int shift, int bins, int32_t* magnitude);

// Energy of a magnitude spectrum as a level in hundredths of a dB (0 dB: energy of one full-scale bin),
// plus 427; silence and levels below -12426 give -12000. The plain call runs the AVX2 form of the plain
// sum of squares where the processor has it; both forms give the same level.
int32_t SpectrumLevel(const int32_t* magnitude, int bins);
int32_t SpectrumLevel(bool avx2, const int32_t* magnitude, int bins);

// The plain (wrapping) sum of the squared magnitudes of values and the bits of all magnitudes together.
struct PlainSquares {
    uint64_t energy = 0;
    uint32_t bits = 0;
};
// Over values from .. to - 1, and an AVX2 form over whole vectors from value 0 that returns how many it
// did (x86 only; run it only where the processor has AVX2). Both add to sums.
void PlainSquaresScalar(const int32_t* magnitude, int from, int to, PlainSquares& sums);
int PlainSquaresAvx2(const int32_t* magnitude, int bins, PlainSquares& sums);

// 10^(db / 20) as a Q15 mantissa in [0.5, 1) times 2^exponent; db is limited to -30 .. +30.
struct DbGain {
    int16_t mantissa;
    int exponent;
};
DbGain DbToGain(int db);

// Multiplies a spectrum by a gain; returns the new exponent.
int ApplyGain(int16_t* spectrum, int exp, int n, DbGain gain);

// Per bin k < bins: min(processed, mic) / mic in Q15 (at most 32767; 0 where mic is 0).
void BinGains(const int32_t* processed, const int32_t* mic, int bins, int16_t* gains);

// Spectrum times the per-bin gains (Q15) and the companding gain (Q13), renormalised to 16 bits; bin n/2
// and the imaginary part of bin 0 are cleared. Returns the new exponent. The plain call runs the form the
// processor allows; every form gives the same values.
int ApplyBinGains(int16_t* spectrum, int exp, const int16_t* gains, int16_t compGain, int n);
int ApplyBinGains(KernelFamily family, int16_t* spectrum, int exp, const int16_t* gains, int16_t compGain,
                  int n);

// The two passes of the gains over bins from .. to - 1: the largest magnitude of a product, and the
// products shifted back by shift with rounding and 16-bit saturation. A scalar form and SSE2 and AVX forms
// of both; the vector forms do whole vectors of bins from bin 0 and return how many bins they did.
int64_t GainedPeakScalar(const int16_t* spectrum, const int16_t* gains, int16_t compGain, int from, int to);
void StoreGainedScalar(int16_t* spectrum, const int16_t* gains, int16_t compGain, int shift, int from,
                       int to);

struct GainedPeak {
    int64_t peak;
    int bins;
};
using GainedPeakKernel = GainedPeak (*)(const int16_t* spectrum, const int16_t* gains, int16_t compGain,
                                        int bins);
using StoreGainedKernel = int (*)(int16_t* spectrum, const int16_t* gains, int16_t compGain, int shift,
                                  int bins);
// Present on x86 only; run them only where the processor has the instruction set.
GainedPeak GainedPeakSse2(const int16_t* spectrum, const int16_t* gains, int16_t compGain, int bins);
GainedPeak GainedPeakAvx(const int16_t* spectrum, const int16_t* gains, int16_t compGain, int bins);
int StoreGainedSse2(int16_t* spectrum, const int16_t* gains, int16_t compGain, int shift, int bins);
int StoreGainedAvx(int16_t* spectrum, const int16_t* gains, int16_t compGain, int shift, int bins);

} // namespace aec
