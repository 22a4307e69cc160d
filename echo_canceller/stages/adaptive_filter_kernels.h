#pragma once

#include <cstdint>

// The adaptive filter's per-bin work for one frame, in a scalar form and in SSE2 and AVX forms that
// compute the same values four and eight bins at a time. All three take the same view of the state.
namespace aec {

inline constexpr int kFilterMicFrames = 8;
inline constexpr int kMaxFilterPartitions = 26; // a tail of 511 ms
inline constexpr int kMaxFilterFrames = kMaxFilterPartitions + kFilterMicFrames;

// One frame's view of the filter state: every pointer leads to a plane of one float per bin, 32-byte
// aligned. Frame 0 of each history is the slot that the kernel overwrites with this frame's transients;
// frame j + 1 is the frame that was frame j before.
struct FilterView {
    float* ref[kMaxFilterFrames]; // partitions + 8 frames of reference transients
    float* mic[kFilterMicFrames]; // 8 frames of microphone transients
    float* smoothedRef;
    float* smoothedMic;
    float* coeff[kMaxFilterPartitions];
    int partitions;       // 1 .. kMaxFilterPartitions
    float partitionScale; // (4096 + 512 * partitions) / 4096
};

// Runs bins 0 .. bins - 1 (a multiple of 8) with the reference and microphone magnitudes of the frame:
// updates the state, sets active[k] to 1 or 0 and writes the echo gain of each bin (0 .. 32767).
using FilterKernel = void (*)(const FilterView& view, const int32_t* refMag, const int32_t* micMag, int bins,
                              uint8_t* active, int16_t* gains);

void FilterKernelScalar(const FilterView& view, const int32_t* refMag, const int32_t* micMag, int bins,
                        uint8_t* active, int16_t* gains);
// Present on x86 only; run them only where the processor has the instruction set.
void FilterKernelSse2(const FilterView& view, const int32_t* refMag, const int32_t* micMag, int bins,
                      uint8_t* active, int16_t* gains);
void FilterKernelAvx(const FilterView& view, const int32_t* refMag, const int32_t* micMag, int bins,
                     uint8_t* active, int16_t* gains);

// The filter's constants, shared by the three forms.
inline constexpr float kFilterSmoothing = 0.005f;
inline constexpr float kTransientShare = 0.1f;  // the least part of a magnitude that counts as transient
inline constexpr float kActivityFactor = 4.0f;  // a bin is active when 4 x smoothed ref < the history's peak
inline constexpr float kBestMargin = 0.000001f; // added to the best correlation
inline constexpr float kSlowRate = 0.01f;       // rate when the best correlation has reached 1.0
inline constexpr float kFastRate = 0.25f;
inline constexpr float kGainScale = 32768.0f;
inline constexpr float kGainMax = 32767.0f;

} // namespace aec
