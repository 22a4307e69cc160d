#pragma once

#include <cstdint>

// Transforms between 16-bit blocks with one exponent each. A block of values v with exponent e stands
// for v * 2^-e in units of a 16-bit sample (32768 is full scale).
namespace aec {

// Scratch bytes of one transform of size n (two 32-byte aligned float buffers).
int BlockFftScratchBytes(int n);

// frame: n values with exponent exp -> spectrum: n + 2 interleaved values of bins 0 .. n/2 (a plain DFT,
// times 2/3 for sizes that are not a power of two). Returns the spectrum's exponent.
int ForwardBlockFft(int n, const int16_t* frame, int exp, int16_t* spectrum, void* scratch);

// The inverse of ForwardBlockFft: spectrum (n + 2 values) -> frame (n values). Returns the frame's exponent.
int InverseBlockFft(int n, const int16_t* spectrum, int exp, int16_t* frame, void* scratch);

// Rescales count float values into 16 bits with the largest magnitude at full scale; returns the shift
// applied (the exponent to add). All zeros give shift 0.
int NormaliseTo16(const float* values, int count, int16_t* out);

} // namespace aec
