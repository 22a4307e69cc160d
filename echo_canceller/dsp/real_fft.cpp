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

constexpr float kSin60 = 0.86602540378443864676f;

// Self-sorting (Stockham) decimation-in-frequency passes over sub-transforms of length len with stride s:
// inputs x[q + s (p + j m)], outputs y[q + s (R p + k)] times the twiddle w^(p k), m = len / R.
void Pass2(int len, int stride, int twStep, const Cpx* tw, const Cpx* x, Cpx* y) {
    const int m = len / 2;
    for (int p = 0; p < m; ++p) {
        const Cpx w1 = tw[twStep * p];
        const Cpx* in = x + stride * p;
        Cpx* out = y + stride * 2 * p;
        for (int q = 0; q < stride; ++q) {
            const Cpx a0 = in[q];
            const Cpx a1 = in[q + stride * m];
            out[q] = Add(a0, a1);
            out[q + stride] = Mul(Sub(a0, a1), w1);
        }
    }
}

void Pass3(int len, int stride, int twStep, const Cpx* tw, const Cpx* x, Cpx* y) {
    const int m = len / 3;
    for (int p = 0; p < m; ++p) {
        const Cpx w1 = tw[twStep * p];
        const Cpx w2 = tw[twStep * p * 2];
        const Cpx* in = x + stride * p;
        Cpx* out = y + stride * 3 * p;
        for (int q = 0; q < stride; ++q) {
            const Cpx a0 = in[q];
            const Cpx a1 = in[q + stride * m];
            const Cpx a2 = in[q + stride * 2 * m];
            const Cpx t = Add(a1, a2);
            const Cpx d = Scale(TimesMinusI(Sub(a1, a2)), kSin60);
            const Cpx c = Sub(a0, Scale(t, 0.5f));
            out[q] = Add(a0, t);
            out[q + stride] = Mul(Add(c, d), w1);
            out[q + 2 * stride] = Mul(Sub(c, d), w2);
        }
    }
}

void Pass4(int len, int stride, int twStep, const Cpx* tw, const Cpx* x, Cpx* y) {
    const int m = len / 4;
    for (int p = 0; p < m; ++p) {
        const Cpx w1 = tw[twStep * p];
        const Cpx w2 = tw[twStep * p * 2];
        const Cpx w3 = tw[twStep * p * 3];
        const Cpx* in = x + stride * p;
        Cpx* out = y + stride * 4 * p;
        for (int q = 0; q < stride; ++q) {
            const Cpx a0 = in[q];
            const Cpx a1 = in[q + stride * m];
            const Cpx a2 = in[q + stride * 2 * m];
            const Cpx a3 = in[q + stride * 3 * m];
            const Cpx s02 = Add(a0, a2);
            const Cpx d02 = Sub(a0, a2);
            const Cpx s13 = Add(a1, a3);
            const Cpx d13 = TimesMinusI(Sub(a1, a3));
            out[q] = Add(s02, s13);
            out[q + stride] = Mul(Add(d02, d13), w1);
            out[q + 2 * stride] = Mul(Sub(s02, s13), w2);
            out[q + 3 * stride] = Mul(Sub(d02, d13), w3);
        }
    }
}

// Forward complex FFT of m points; the result ends in data, work is m points.
void ComplexFft(int m, const Cpx* tw, Cpx* data, Cpx* work) {
    Cpx* x = data;
    Cpx* y = work;
    int len = m;
    int stride = 1;
    auto step = [&](int radix, auto pass) {
        pass(len, stride, m / len, tw, x, y);
        std::swap(x, y);
        len /= radix;
        stride *= radix;
    };
    if (len % 3 == 0)
        step(3, Pass3);
    while (len % 4 == 0)
        step(4, Pass4);
    if (len == 2)
        step(2, Pass2);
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
