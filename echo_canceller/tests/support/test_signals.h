#pragma once

#include "aec.h"
#include "ec_wrapper.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>
#include <sstream>
#include <string>
#include <vector>

// Synthetic signals for whole-engine tests, and a runner that feeds them through one instance made from
// option words. Signals are float samples at full scale 1.0.
namespace ectest {

inline std::vector<float> WhiteNoise(size_t count, double rms, uint32_t seed) {
    std::mt19937 rng(seed);
    std::normal_distribution<double> n(0.0, rms);
    std::vector<float> x(count);
    for (float& v : x)
        v = static_cast<float>(n(rng));
    return x;
}

// A sine of hz at full scale.
inline std::vector<float> Tone(int rate, size_t count, double hz) {
    std::vector<float> x(count);
    for (size_t i = 0; i < count; ++i)
        x[i] = static_cast<float>(std::sin(2.0 * std::numbers::pi * hz * static_cast<double>(i) / rate));
    return x;
}

// Voiced syllables of 120 to 300 ms (a pitch with harmonics under two formants) with pauses of 40 to
// 240 ms; rms is that of the syllables' peaks, about.
inline std::vector<float> SpeechBursts(int rate, size_t count, double rms, uint32_t seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    std::vector<float> x(count, 0.0f);
    double phase = 0.0;
    for (size_t at = 0; at < count;) {
        const size_t length = static_cast<size_t>(rate * (0.12 + 0.18 * u(rng)));
        const double pitch = 100.0 + 80.0 * u(rng);
        const double f1 = 300.0 + 600.0 * u(rng);
        const double f2 = 900.0 + 1600.0 * u(rng);
        for (size_t i = 0; i < length && at + i < count; ++i) {
            const double t = static_cast<double>(i) / static_cast<double>(length);
            phase += 2.0 * std::numbers::pi * pitch / rate;
            double v = 0.0;
            for (int h = 1; pitch * h < rate * 0.45 && h < 40; ++h) {
                const double f = pitch * h;
                v += (std::exp(-std::pow((f - f1) / 150.0, 2)) +
                      0.5 * std::exp(-std::pow((f - f2) / 250.0, 2)) + 0.02) *
                     std::sin(h * phase);
            }
            x[at + i] = static_cast<float>(rms * 1.4 * std::sin(std::numbers::pi * t) * v);
        }
        at += length + static_cast<size_t>(rate * (0.04 + 0.2 * u(rng)));
    }
    return x;
}

// The far end heard through a room: delayMs of silence, then a random response of lengthMs decaying by
// 60 dB, with the given energy gain.
inline std::vector<float> Echo(const std::vector<float>& far, int rate, int delayMs, int lengthMs,
                               double gain, uint32_t seed) {
    const size_t delay = static_cast<size_t>(rate * delayMs / 1000);
    const size_t length = static_cast<size_t>(rate * lengthMs / 1000);
    std::vector<float> h = WhiteNoise(length, 1.0, seed);
    double energy = 0.0;
    for (size_t i = 0; i < length; ++i) {
        h[i] *=
            static_cast<float>(std::pow(10.0, -3.0 * static_cast<double>(i) / static_cast<double>(length)));
        energy += static_cast<double>(h[i]) * h[i];
    }
    for (float& v : h)
        v = static_cast<float>(v * std::sqrt(gain / energy));
    std::vector<float> y(far.size(), 0.0f);
    for (size_t n = delay; n < far.size(); ++n) {
        double acc = 0.0;
        for (size_t k = 0; k < length && k <= n - delay; ++k)
            acc += static_cast<double>(h[k]) * far[n - delay - k];
        y[n] = static_cast<float>(acc);
    }
    return y;
}

inline std::vector<float> Sum(std::vector<float> a, const std::vector<float>& b) {
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        a[i] += b[i];
    return a;
}

// Silence before fromSample, x after.
inline std::vector<float> StartingAt(std::vector<float> x, size_t fromSample) {
    std::fill_n(x.begin(), std::min(fromSample, x.size()), 0.0f);
    return x;
}

inline double Energy(const std::vector<float>& x, size_t from, size_t to) {
    double e = 0.0;
    for (size_t i = from; i < to && i < x.size(); ++i)
        e += static_cast<double>(x[i]) * x[i];
    return e;
}

// dB of full scale of x over [from, to).
inline double LevelDb(const std::vector<float>& x, size_t from, size_t to) {
    return 10.0 * std::log10(std::max(Energy(x, from, to) / static_cast<double>(to - from), 1e-20));
}

// One engine instance made with ecw_Create from option words given in one line, float samples on all
// three streams.
class Engine {
public:
    explicit Engine(const std::string& words) {
        std::istringstream in(words + " -fpSin -fpRin -fpSout");
        std::vector<std::string> list;
        for (std::string w; in >> w;)
            list.push_back(w);
        _instance = ecw_Create(list);
    }
    ~Engine() { ecw_Destroy(_instance); }
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    aec_Instance* Get() const { return _instance; }
    int Frame() const { return aec_GetParams(_instance)->working.row.frame; }
    // Samples from a sound on Sin to the same sound on Sout.
    int Delay() const {
        const aec_RateRow& row = aec_GetParams(_instance)->working.row;
        return row.fftSize - row.frame;
    }

    // Sout for whole frames of mic and far, moved back by Delay() so that it lines up with mic.
    std::vector<float> Process(const std::vector<float>& mic, const std::vector<float>& far) {
        const size_t frame = static_cast<size_t>(Frame());
        std::vector<float> out(mic.size() + static_cast<size_t>(Delay()), 0.0f);
        std::vector<float> m(frame), f(frame);
        for (size_t at = 0; at + frame <= out.size(); at += frame) {
            for (size_t i = 0; i < frame; ++i) {
                m[i] = at + i < mic.size() ? mic[at + i] : 0.0f;
                f[i] = at + i < far.size() ? far[at + i] : 0.0f;
            }
            aec_Process(_instance, m.data(), f.data(), out.data() + at);
        }
        out.erase(out.begin(), out.begin() + Delay());
        out.resize(mic.size());
        return out;
    }

private:
    aec_Instance* _instance = nullptr;
};

// The least-squares gain in dB of the wanted signal within out, over [from, to).
inline double GainOfDb(const std::vector<float>& wanted, const std::vector<float>& out, size_t from,
                       size_t to) {
    double cross = 0.0;
    for (size_t i = from; i < to && i < out.size(); ++i)
        cross += static_cast<double>(wanted[i]) * out[i];
    const double power = Energy(wanted, from, to);
    return cross > 0.0 ? 20.0 * std::log10(cross / power) : -99.0;
}

} // namespace ectest
