#include "dsp/real_fft.h"

#include "dsp/real_fft_plan.h"

#include <array>
#include <cmath>
#include <cstring>
#include <numbers>
#include <utility>
#include <vector>

// Tells the vectoriser that the loop that follows has no overlapping stores and loads.
#if defined(__clang__)
#define BRV_NO_ALIAS_LOOP _Pragma("clang loop vectorize(assume_safety)")
#else
#define BRV_NO_ALIAS_LOOP _Pragma("GCC ivdep")
#endif

namespace aec {
namespace {

struct Cpx {
    float re;
    float im;
};

inline Cpx Add(Cpx a, Cpx b) {
    return {a.re + b.re, a.im + b.im};
}
inline Cpx Sub(Cpx a, Cpx b) {
    return {a.re - b.re, a.im - b.im};
}
inline Cpx Mul(Cpx a, Cpx b) {
    return {a.re * b.re - a.im * b.im, a.re * b.im + a.im * b.re};
}
inline Cpx Conj(Cpx a) {
    return {a.re, -a.im};
}
inline Cpx Scale(Cpx a, float s) {
    return {a.re * s, a.im * s};
}
inline Cpx TimesMinusI(Cpx a) {
    return {a.im, -a.re};
}

constexpr std::array<int, 5> kSizes = {512, 1024, 1536, 2048, 3072};
constexpr int kSplitFloats = 2 * (129 + 257 + 385 + 513 + 769);
constexpr int kMaxPasses = 8;

// The radices of the passes of a complex FFT of m points, in order: one 3 where m has that factor, then
// 4s, then one 2 where needed.
constexpr int Radices(int m, std::array<int, kMaxPasses>& radix) {
    int count = 0;
    if (m % 3 == 0) {
        radix[static_cast<size_t>(count++)] = 3;
        m /= 3;
    }
    for (; m % 4 == 0; m /= 4)
        radix[static_cast<size_t>(count++)] = 4;
    if (m == 2)
        radix[static_cast<size_t>(count++)] = 2;
    return count;
}

// Twiddles a pass needs: (radix - 1) * len / radix; summed over the passes of every size.
constexpr int PassTwiddleCount() {
    int total = 0;
    for (int n : kSizes) {
        std::array<int, kMaxPasses> radix{};
        const int passes = Radices(n / 2, radix);
        for (int i = 0, len = n / 2; i < passes; len /= radix[static_cast<size_t>(i++)])
            total += (radix[static_cast<size_t>(i)] - 1) * (len / radix[static_cast<size_t>(i)]);
    }
    return total;
}

// One pass over sub-transforms of length len with stride s, m = len / radix: inputs x[q + s (p + j m)],
// outputs y[q + s (radix p + k)] times w^(p k) with w = exp(-2 pi i / len). The twiddles of output k are
// at [(k - 1) m + p] of the two planes, so that they lie in a row for each k.
struct Pass {
    int radix;
    int len;
    int stride;
    const float* twiddleRe;
    const float* twiddleIm;
};

struct Plan {
    std::array<Pass, kMaxPasses> passes;
    int passCount;
    const Cpx* split; // exp(-2 pi i k / N) for k <= N/4
};

struct Tables {
    std::array<float, 2 * PassTwiddleCount()> passTable;
    std::array<Cpx, kSplitFloats / 2> splitTable;
    std::array<Plan, kSizes.size()> plans;

    Tables() {
        float* t = passTable.data();
        Cpx* s = splitTable.data();
        for (size_t i = 0; i < kSizes.size(); ++i) {
            const int n = kSizes[i];
            const int m = n / 2;
            Plan& plan = plans[i];
            std::array<int, kMaxPasses> radix{};
            plan.passCount = Radices(m, radix);
            for (int j = 0, len = m, stride = 1; j < plan.passCount; ++j) {
                const int r = radix[static_cast<size_t>(j)];
                const int count = (r - 1) * (len / r);
                plan.passes[static_cast<size_t>(j)] = {r, len, stride, t, t + count};
                // The twiddle w^(p k) of this pass is exp(-2 pi i (m / len) p k / m).
                for (int k = 1; k < r; ++k)
                    for (int p = 0; p < len / r; ++p) {
                        const Cpx w = Polar(-2.0 * std::numbers::pi * ((m / len) * p * k) / m);
                        t[(k - 1) * (len / r) + p] = w.re;
                        t[count + (k - 1) * (len / r) + p] = w.im;
                    }
                t += 2 * count;
                len /= r;
                stride *= r;
            }
            plan.split = s;
            for (int k = 0; k <= m / 2; ++k)
                *s++ = Polar(-2.0 * std::numbers::pi * k / n);
        }
    }

    static Cpx Polar(double angle) {
        return {static_cast<float>(std::cos(angle)), static_cast<float>(std::sin(angle))};
    }
};

const Plan* GetPlan(int n) {
    static const Tables tables;
    for (size_t i = 0; i < kSizes.size(); ++i)
        if (kSizes[i] == n)
            return &tables.plans[i];
    return nullptr;
}

constexpr float kSin60 = 0.86602540378443864676f;

// Complex values as two planes, so that the passes run as plain vector loops.
struct Planes {
    float* re;
    float* im;
};

inline Cpx Load(const float* __restrict re, const float* __restrict im, int i) {
    return {re[i], im[i]};
}

inline void Store(float* __restrict re, float* __restrict im, int i, Cpx v) {
    re[i] = v.re;
    im[i] = v.im;
}

// One butterfly of each radix: inputs at i + j * is, outputs at o + k * os, output k times twiddle k.
struct Radix2 {
    static constexpr int kRadix = 2;
    static void Step(const float* __restrict xr, const float* __restrict xi, int i, int is,
                     float* __restrict yr, float* __restrict yi, int o, int os, Cpx w1, Cpx, Cpx) {
        const Cpx a0 = Load(xr, xi, i);
        const Cpx a1 = Load(xr, xi, i + is);
        Store(yr, yi, o, Add(a0, a1));
        Store(yr, yi, o + os, Mul(Sub(a0, a1), w1));
    }
};

struct Radix3 {
    static constexpr int kRadix = 3;
    static void Step(const float* __restrict xr, const float* __restrict xi, int i, int is,
                     float* __restrict yr, float* __restrict yi, int o, int os, Cpx w1, Cpx w2, Cpx) {
        const Cpx a0 = Load(xr, xi, i);
        const Cpx a1 = Load(xr, xi, i + is);
        const Cpx a2 = Load(xr, xi, i + 2 * is);
        const Cpx t = Add(a1, a2);
        const Cpx d = Scale(TimesMinusI(Sub(a1, a2)), kSin60);
        const Cpx c = Sub(a0, Scale(t, 0.5f));
        Store(yr, yi, o, Add(a0, t));
        Store(yr, yi, o + os, Mul(Add(c, d), w1));
        Store(yr, yi, o + 2 * os, Mul(Sub(c, d), w2));
    }
};

struct Radix4 {
    static constexpr int kRadix = 4;
    static void Step(const float* __restrict xr, const float* __restrict xi, int i, int is,
                     float* __restrict yr, float* __restrict yi, int o, int os, Cpx w1, Cpx w2, Cpx w3) {
        const Cpx a0 = Load(xr, xi, i);
        const Cpx a1 = Load(xr, xi, i + is);
        const Cpx a2 = Load(xr, xi, i + 2 * is);
        const Cpx a3 = Load(xr, xi, i + 3 * is);
        const Cpx s02 = Add(a0, a2);
        const Cpx d02 = Sub(a0, a2);
        const Cpx s13 = Add(a1, a3);
        const Cpx d13 = TimesMinusI(Sub(a1, a3));
        Store(yr, yi, o, Add(s02, s13));
        Store(yr, yi, o + os, Mul(Add(d02, d13), w1));
        Store(yr, yi, o + 2 * os, Mul(Sub(s02, s13), w2));
        Store(yr, yi, o + 3 * os, Mul(Sub(d02, d13), w3));
    }
};

// The twiddle of output k (1 .. radix - 1) for p, or 1 beyond the radix.
inline Cpx Twiddle(const float* re, const float* im, int radix, int k, int m, int p) {
    return k < radix ? Cpx{re[(k - 1) * m + p], im[(k - 1) * m + p]} : Cpx{1.0f, 0.0f};
}

// The first pass (stride 1) runs along p, the others along q within each p. The planes x and y never
// overlap, which the pragmas tell the vectoriser.
template <typename Radix>
void RunPass(const Pass& pass, const float* __restrict xr, const float* __restrict xi, float* __restrict yr,
             float* __restrict yi) {
    constexpr int R = Radix::kRadix;
    const int m = pass.len / R;
    const int s = pass.stride;
    const float* __restrict twr = pass.twiddleRe;
    const float* __restrict twi = pass.twiddleIm;
    if (s == 1) {
        BRV_NO_ALIAS_LOOP
        for (int p = 0; p < m; ++p)
            Radix::Step(xr, xi, p, m, yr, yi, R * p, 1, Twiddle(twr, twi, R, 1, m, p),
                        Twiddle(twr, twi, R, 2, m, p), Twiddle(twr, twi, R, 3, m, p));
        return;
    }
    for (int p = 0; p < m; ++p) {
        const Cpx w1 = Twiddle(twr, twi, R, 1, m, p);
        const Cpx w2 = Twiddle(twr, twi, R, 2, m, p);
        const Cpx w3 = Twiddle(twr, twi, R, 3, m, p);
        BRV_NO_ALIAS_LOOP
        for (int q = 0; q < s; ++q)
            Radix::Step(xr, xi, s * p + q, s * m, yr, yi, s * R * p + q, s, w1, w2, w3);
    }
}

// Forward complex FFT of m points; the result ends in data, work is m points. The passes run on planes:
// work first, then data and work in turn.
void ComplexFft(const Plan& plan, int m, Cpx* data, Cpx* work) {
    Planes x{reinterpret_cast<float*>(work), reinterpret_cast<float*>(work) + m};
    Planes y{reinterpret_cast<float*>(data), reinterpret_cast<float*>(data) + m};
    for (int i = 0; i < m; ++i) {
        x.re[i] = data[i].re;
        x.im[i] = data[i].im;
    }
    for (int i = 0; i < plan.passCount; ++i) {
        const Pass& pass = plan.passes[static_cast<size_t>(i)];
        if (pass.radix == 4)
            RunPass<Radix4>(pass, x.re, x.im, y.re, y.im);
        else if (pass.radix == 3)
            RunPass<Radix3>(pass, x.re, x.im, y.re, y.im);
        else
            RunPass<Radix2>(pass, x.re, x.im, y.re, y.im);
        std::swap(x, y);
    }
    if (x.re == reinterpret_cast<float*>(data)) {
        std::memcpy(work, data, static_cast<size_t>(m) * sizeof(Cpx));
        x = {reinterpret_cast<float*>(work), reinterpret_cast<float*>(work) + m};
    }
    for (int i = 0; i < m; ++i)
        data[i] = {x.re[i], x.im[i]};
}

// The radices of the vector forms, in order: 4s, then one 3 and one 2 where the size needs them.
int VectorRadices(int m, std::array<int, kMaxFftPasses>& radix) {
    int count = 0;
    for (; m % 4 == 0; m /= 4)
        radix[static_cast<size_t>(count++)] = 4;
    if (m % 3 == 0) {
        radix[static_cast<size_t>(count++)] = 3;
        m /= 3;
    }
    if (m == 2)
        radix[static_cast<size_t>(count++)] = 2;
    return count;
}

// The plans of the vector forms and the tables they point into.
class VectorTables {
public:
    VectorTables() {
        for (size_t i = 0; i < kSizes.size(); ++i)
            _Build(kSizes[i], _plans[i], _storage[i]);
    }

    const VectorFftPlan& Plan(int n) const {
        size_t i = 0;
        while (i + 1 < kSizes.size() && kSizes[i] != n)
            ++i;
        return _plans[i];
    }

private:
    // Room for every table of one size, so that the pointers into it stay put.
    static size_t _TableFloats(int m) { return static_cast<size_t>(2 * (kMaxFftPasses + 1) * m + m + 2); }

    static void _Build(int n, VectorFftPlan& plan, std::vector<float>& storage) {
        const int m = n / 2;
        storage.assign(_TableFloats(m), 0.0f);
        float* t = storage.data();
        std::array<int, kMaxFftPasses> radix{};
        plan.m = m;
        plan.passCount = VectorRadices(m, radix);
        for (int j = 0, len = m, stride = 1; j < plan.passCount; ++j) {
            const int r = radix[static_cast<size_t>(j)];
            VectorFftPass& pass = plan.passes[j];
            pass = {r, len, stride, nullptr, nullptr, nullptr, nullptr};
            pass.twiddleRe = t;
            pass.twiddleIm = t + (r - 1) * (len / r);
            t = _Twiddles(pass, t, 1);
            pass.flatRe = pass.twiddleRe;
            pass.flatIm = pass.twiddleIm;
            if (stride > 1 && stride < kMaxFlatStride) {
                pass.flatRe = t;
                pass.flatIm = t + (r - 1) * (m / r);
                t = _Twiddles(pass, t, stride);
            }
            len /= r;
            stride *= r;
        }
        plan.splitRe = t;
        plan.splitIm = t + m / 2 + 1;
        for (int k = 0; k <= m / 2; ++k) {
            const Cpx w = Tables::Polar(-2.0 * std::numbers::pi * k / n);
            t[k] = w.re;
            t[m / 2 + 1 + k] = w.im;
        }
    }

    // Writes w^(p k) of the pass for k = 1 .. radix - 1, each repeated for `copies` q: the real plane,
    // then the imaginary one. Returns the end of what it wrote.
    static float* _Twiddles(const VectorFftPass& pass, float* t, int copies) {
        const int r = pass.radix;
        const int count = pass.len / r;
        const int row = count * copies;
        for (int k = 1; k < r; ++k)
            for (int p = 0; p < count; ++p) {
                const Cpx w = Tables::Polar(-2.0 * std::numbers::pi * p * k / pass.len);
                for (int q = 0; q < copies; ++q) {
                    t[(k - 1) * row + copies * p + q] = w.re;
                    t[(r - 1 + k - 1) * row + copies * p + q] = w.im;
                }
            }
        return t + 2 * (r - 1) * row;
    }

    std::array<VectorFftPlan, kSizes.size()> _plans{};
    std::array<std::vector<float>, kSizes.size()> _storage;
};

void ScalarForward(int n, float* data, float* work);
void ScalarInverse(int n, float* data, float* work);

} // namespace

const VectorFftPlan& GetVectorFftPlan(int n) {
    static const VectorTables tables;
    return tables.Plan(n);
}

bool IsFftSize(int n) {
    return GetPlan(n) != nullptr;
}

void RealFftForward(KernelFamily family, int n, float* data, float* work) {
#if defined(__x86_64__) || defined(__i386__)
    if (family == KernelFamily::Avx)
        return RealFftForwardAvx(GetVectorFftPlan(n), data, work);
    if (family == KernelFamily::Sse2)
        return RealFftForwardSse2(GetVectorFftPlan(n), data, work);
#endif
    ScalarForward(n, data, work);
}

void RealFftInverse(KernelFamily family, int n, float* data, float* work) {
#if defined(__x86_64__) || defined(__i386__)
    if (family == KernelFamily::Avx)
        return RealFftInverseAvx(GetVectorFftPlan(n), data, work);
    if (family == KernelFamily::Sse2)
        return RealFftInverseSse2(GetVectorFftPlan(n), data, work);
#endif
    ScalarInverse(n, data, work);
}

void RealFftForward(int n, float* data, float* work) {
    RealFftForward(BestKernelFamily(), n, data, work);
}

void RealFftInverse(int n, float* data, float* work) {
    RealFftInverse(BestKernelFamily(), n, data, work);
}

namespace {

void ScalarForward(int n, float* data, float* work) {
    const Plan& plan = *GetPlan(n);
    const int m = n / 2;
    Cpx* z = reinterpret_cast<Cpx*>(data);
    ComplexFft(plan, m, z, reinterpret_cast<Cpx*>(work));
    const Cpx z0 = z[0];
    z[0] = {z0.re + z0.im, 0.0f};
    z[m] = {z0.re - z0.im, 0.0f};
    for (int k = 1; k <= m / 2; ++k) {
        const Cpx a = z[k];
        const Cpx b = Conj(z[m - k]);
        const Cpx even = Scale(Add(a, b), 0.5f);
        const Cpx odd = Scale(TimesMinusI(Sub(a, b)), 0.5f);
        const Cpx t = Mul(plan.split[k], odd);
        z[k] = Add(even, t);
        z[m - k] = Conj(Sub(even, t));
    }
}

void ScalarInverse(int n, float* data, float* work) {
    const Plan& plan = *GetPlan(n);
    const int m = n / 2;
    Cpx* z = reinterpret_cast<Cpx*>(data);
    const float x0 = z[0].re;
    const float xm = z[m].re;
    z[0] = {0.5f * (x0 + xm), 0.5f * (x0 - xm)};
    for (int k = 1; k <= m / 2; ++k) {
        const Cpx a = z[k];
        const Cpx b = Conj(z[m - k]);
        const Cpx even = Scale(Add(a, b), 0.5f);
        const Cpx odd = Mul(Scale(Sub(a, b), 0.5f), Conj(plan.split[k]));
        const Cpx iOdd = {-odd.im, odd.re};
        z[k] = Add(even, iOdd);
        z[m - k] = Conj(Sub(even, iOdd));
    }
    // Inverse by conjugation: conj(FFT(conj(Z))) / m.
    for (int k = 0; k < m; ++k)
        z[k].im = -z[k].im;
    ComplexFft(plan, m, z, reinterpret_cast<Cpx*>(work));
    const float scale = 1.0f / static_cast<float>(m);
    for (int k = 0; k < m; ++k)
        z[k] = {z[k].re * scale, -z[k].im * scale};
}

} // namespace
} // namespace aec
