/*
 * Turns one frame of reference and microphone magnitudes into an echo gain and an activity flag
 * per bin. Each bin first writes its smoothed levels and newest transients, then scans the
 * reference history for peak and energy, and lets the normalised correlations pull its
 * coefficients. State that outlasts the call sits in the view's buffers, where older frames must
 * already lie behind frame 0.
 */
#include "stages/adaptive_filter_kernels.h"

#include <algorithm>

namespace aec {
namespace {

struct BinState {
    float peak = 0.0f;   // largest reference transient of the history
    float energy = 0.0f; // sum of their squares
};

// Steps 1 to 3: smoothing and this frame's transients, written into frame 0 of both histories.
float UpdateTransients(const FilterView& v, int k, float r, float m) {
    float sr = v.smoothedRef[k];
    float sm = v.smoothedMic[k];
    sr = sr + kFilterSmoothing * (r - sr);
    sm = sm + kFilterSmoothing * (m - sm);
    v.smoothedRef[k] = sr;
    v.smoothedMic[k] = sm;
    // Uses the average just updated: r = 100 with sr = 30 gives 40, but from sr = 50 up the
    // difference is not positive and a positive share wins.
    v.ref[0][k] = std::max(kTransientShare * r, r - 2.0f * sr);
    v.mic[0][k] = std::max(kTransientShare * m, m - 2.0f * sm);
    return sr;
}

BinState ScanHistory(const FilterView& v, int k) {
    BinState s;
    for (int j = 0; j < v.partitions + kFilterMicFrames; ++j) {
        const float x = v.ref[j][k];
        s.peak = std::max(s.peak, x);
        s.energy = s.energy + x * x;
    }
    return s;
}

} // namespace

void FilterKernelScalar(const FilterView& v, const int32_t* refMag, const int32_t* micMag, int bins,
                        uint8_t* active, int16_t* gains) {
    float w[kMaxFilterPartitions];
    for (int k = 0; k < bins; ++k) {
        const float sr = UpdateTransients(v, k, static_cast<float>(refMag[k]), static_cast<float>(micMag[k]));
        const BinState s = ScanHistory(v, k);
        const bool on = kActivityFactor * sr < s.peak;
        const float g = s.energy > 0.0f ? v.partitionScale / s.energy : 0.0f;
        float best = 0.0f;
        for (int i = 0; i < v.partitions; ++i) {
            float sum = 0.0f;
            for (int l = 0; l < kFilterMicFrames; ++l)
                sum = sum + v.mic[l][k] * v.ref[i + l][k];
            // Zero energy means zero peak, so with a non-negative smoothed level the bin is
            // inactive and this 1 moves no coefficient.
            w[i] = s.energy > 0.0f ? std::min(g * sum, 1.0f) : 1.0f;
            best = std::max(best, w[i]);
        }
        const float rate = !on ? 0.0f : (best + kBestMargin >= 1.0f ? kSlowRate : kFastRate);
        const float norm = best + kBestMargin;
        float h = 0.0f;
        for (int i = 0; i < v.partitions; ++i) {
            const float t = w[i] / norm;
            float c = v.coeff[i][k];
            // Squaring t favours the best partition: half its weight gets a quarter of its step
            // factor. The products are grouped as in the vector body, so rounding agrees.
            c = c + t * t * rate * (w[i] - c);
            v.coeff[i][k] = c;
            h = std::max(h, c);
        }
        gains[k] = static_cast<int16_t>(std::min(h * kGainScale, kGainMax));
        active[k] = on ? 1 : 0;
    }
}

} // namespace aec
