#include "dsp/real_fft.h"

#include <array>
#include <cmath>
#include <numbers>
#include <utility>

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
constexpr int kTableFloats = 2 * (256 + 512 + 768 + 1024 + 1536);
constexpr int kSplitFloats = 2 * (129 + 257 + 385 + 513 + 769);

// Per size: exp(-2 pi i j / M) for j < M = N/2, and exp(-2 pi i k / N) for k <= M/2.
struct Twiddles {
    std::array<Cpx, kTableFloats / 2> complexTable;
    std::array<Cpx, kSplitFloats / 2> splitTable;
    std::array<const Cpx*, kSizes.size()> complexStart;
    std::array<const Cpx*, kSizes.size()> splitStart;

    Twiddles() {
        Cpx* c = complexTable.data();
        Cpx* s = splitTable.data();
        for (size_t i = 0; i < kSizes.size(); ++i) {
            const int n = kSizes[i];
            const int m = n / 2;
            complexStart[i] = c;
            for (int j = 0; j < m; ++j)
                *c++ = Polar(-2.0 * std::numbers::pi * j / m);
            splitStart[i] = s;
            for (int k = 0; k <= m / 2; ++k)
                *s++ = Polar(-2.0 * std::numbers::pi * k / n);
        }
    }

    static Cpx Polar(double angle) {
        return {static_cast<float>(std::cos(angle)), static_cast<float>(std::sin(angle))};
    }
};

struct Plan {
    const Cpx* twiddles;
    const Cpx* split;
};

Plan GetPlan(int n) {
    static const Twiddles tables;
    for (size_t i = 0; i < kSizes.size(); ++i)
        if (kSizes[i] == n)
            return {tables.complexStart[i], tables.splitStart[i]};
    return {nullptr, nullptr};
}

template <int R> inline void Butterfly(Cpx* a) {
    if constexpr (R == 2) {
        const Cpx t = a[0];
        a[0] = Add(t, a[1]);
        a[1] = Sub(t, a[1]);
    } else if constexpr (R == 3) {
        constexpr float kSin60 = 0.86602540378443864676f;
        const Cpx t = Add(a[1], a[2]);
        const Cpx d = Scale(TimesMinusI(Sub(a[1], a[2])), kSin60);
        const Cpx c = Sub(a[0], Scale(t, 0.5f));
        a[0] = Add(a[0], t);
        a[1] = Add(c, d);
        a[2] = Sub(c, d);
    } else {
        const Cpx s02 = Add(a[0], a[2]);
        const Cpx d02 = Sub(a[0], a[2]);
        const Cpx s13 = Add(a[1], a[3]);
        const Cpx d13 = TimesMinusI(Sub(a[1], a[3]));
        a[0] = Add(s02, s13);
        a[1] = Add(d02, d13);
        a[2] = Sub(s02, s13);
        a[3] = Sub(d02, d13);
    }
}

// One self-sorting (Stockham) decimation-in-frequency pass over sub-transforms of length len, stride s.
template <int R> void Pass(int len, int stride, int twStep, const Cpx* tw, const Cpx* x, Cpx* y) {
    const int m = len / R;
    for (int p = 0; p < m; ++p) {
        Cpx w[R];
        for (int k = 0; k < R; ++k)
            w[k] = tw[twStep * p * k];
        for (int q = 0; q < stride; ++q) {
            Cpx a[R];
            for (int j = 0; j < R; ++j)
                a[j] = x[q + stride * (p + j * m)];
            Butterfly<R>(a);
            y[q + stride * (R * p)] = a[0];
            for (int k = 1; k < R; ++k)
                y[q + stride * (R * p + k)] = Mul(a[k], w[k]);
        }
    }
}

// Forward complex FFT of m points; the result ends in data, work is m points.
void ComplexFft(int m, const Cpx* tw, Cpx* data, Cpx* work) {
    Cpx* x = data;
    Cpx* y = work;
    int len = m;
    int stride = 1;
    auto step = [&](auto radix) {
        constexpr int R = decltype(radix)::value;
        Pass<R>(len, stride, m / len, tw, x, y);
        std::swap(x, y);
        len /= R;
        stride *= R;
    };
    if (len % 3 == 0)
        step(std::integral_constant<int, 3>{});
    while (len % 4 == 0)
        step(std::integral_constant<int, 4>{});
    if (len == 2)
        step(std::integral_constant<int, 2>{});
    if (x != data)
        for (int i = 0; i < m; ++i)
            data[i] = x[i];
}

} // namespace

bool IsFftSize(int n) {
    return GetPlan(n).twiddles != nullptr;
}

void RealFftForward(int n, float* data, float* work) {
    const Plan plan = GetPlan(n);
    const int m = n / 2;
    Cpx* z = reinterpret_cast<Cpx*>(data);
    ComplexFft(m, plan.twiddles, z, reinterpret_cast<Cpx*>(work));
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

void RealFftInverse(int n, float* data, float* work) {
    const Plan plan = GetPlan(n);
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
    ComplexFft(m, plan.twiddles, z, reinterpret_cast<Cpx*>(work));
    const float scale = 1.0f / static_cast<float>(m);
    for (int k = 0; k < m; ++k)
        z[k] = {z[k].re * scale, -z[k].im * scale};
}

} // namespace aec
