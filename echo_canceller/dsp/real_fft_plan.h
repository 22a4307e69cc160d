#pragma once

// The tables of the vector forms of the real FFT, and those forms. Internal to the transforms.
namespace aec {

inline constexpr int kMaxFftPasses = 8;

// One pass of a complex FFT of m points in the order the vector forms run: radix-4 passes, then one
// radix-3 and one radix-2 pass where the size needs them. Inputs x[q + s (p + j len / radix)], outputs
// y[q + s (radix p + k)] times w^(p k), w = exp(-2 pi i / len), for p < len / radix and q < s.
struct VectorFftPass {
    int radix;
    int len;
    int stride;
    const float* twiddleRe; // w^(p k) at [(k - 1) len / radix + p]
    const float* twiddleIm;
    const float* flatRe; // w^(p k) at [(k - 1) m / radix + s p + q]; only where stride < kMaxFlatStride
    const float* flatIm;
};

inline constexpr int kMaxFlatStride = 8; // the widest vector's lanes

struct VectorFftPlan {
    int m; // complex points: N / 2
    int passCount;
    VectorFftPass passes[kMaxFftPasses];
    const float* splitRe; // exp(-2 pi i k / N) for k <= N / 4
    const float* splitIm;
};

// The plan of a real FFT of n points; n is one of the sizes IsFftSize accepts.
const VectorFftPlan& GetVectorFftPlan(int n);

// The SSE2 and AVX forms of RealFftForward and RealFftInverse; present on x86 only, run only where the
// processor has the instruction set.
void RealFftForwardSse2(const VectorFftPlan& plan, float* data, float* work);
void RealFftInverseSse2(const VectorFftPlan& plan, float* data, float* work);
void RealFftForwardAvx(const VectorFftPlan& plan, float* data, float* work);
void RealFftInverseAvx(const VectorFftPlan& plan, float* data, float* work);

} // namespace aec
