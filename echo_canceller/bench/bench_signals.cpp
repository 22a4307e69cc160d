/*
 * Makes the harness's signals as float vectors with full scale 1.0. Noise, echo path and fallback
 * speech come from seeded generators, so they repeat from run to run. Speech is first tried
 * through two external programs run in a shell, whose WAVE output is parsed here; when that yields
 * too little, generated bursts take its place, and either result is then scaled to the asked
 * level.
 */
#include "bench_signals.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <random>

namespace bench {
namespace {

// Each text goes between single quotes in a shell command, so it must hold no apostrophe.
const char* const kSentences[2] = {
    "The quick brown fox jumps over the lazy dog. Please call the front desk when the delivery arrives, "
    "and remember that the meeting starts at nine thirty tomorrow morning in the second floor room. "
    "We will open the gate for the visitors at the north entrance and close it again at six.",
    "Hello, this is the reception speaking. Your visitor has arrived and is waiting at the main door. "
    "Could you come down in a few minutes, or should I send them up to the office on the third floor? "
    "Thank you, I will tell them that you are on your way.",
};

// Little-endian: the loop starts at the highest byte, so hex bytes 10 00 00 00 give 16. The
// unsigned cast stops bytes from 0x80 up from sign-extending. The caller keeps at + 3 inside b.
uint32_t Read32(const std::vector<char>& b, size_t at) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | static_cast<unsigned char>(b[at + static_cast<size_t>(i)]);
    return v;
}

uint16_t Read16(const std::vector<char>& b, size_t at) {
    return static_cast<uint16_t>(static_cast<unsigned char>(b[at]) |
                                 (static_cast<unsigned char>(b[at + 1]) << 8));
}

// Mono 16-bit PCM samples of a RIFF WAVE file; empty when the file is not of that form.
std::vector<float> ReadWave(const std::filesystem::path& path) {
    std::ifstream f(path, std::ios::binary);
    const std::vector<char> b((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    // A file that could not be opened leaves b empty and ends here too.
    if (b.size() < 12 || std::string(b.data(), 4) != "RIFF" || std::string(b.data() + 8, 4) != "WAVE")
        return {};
    bool pcm16 = false;
    for (size_t at = 12; at + 8 <= b.size();) {
        const std::string id(b.data() + at, 4);
        const size_t size = Read32(b, at + 4);
        const size_t body = at + 8;
        // Only the data chunk may claim more bytes than the file holds; its length is cut below to
        // what is there.
        if (body + size > b.size() && id != "data")
            return {};
        if (id == "fmt " && size >= 16)
            pcm16 = Read16(b, body) == 1 && Read16(b, body + 2) == 1 && Read16(b, body + 14) == 16;
        if (id == "data" && pcm16) {
            const size_t bytes = std::min(size, b.size() - body);
            std::vector<float> x(bytes / 2);
            for (size_t i = 0; i < x.size(); ++i)
                x[i] = static_cast<int16_t>(Read16(b, body + 2 * i)) / 32768.0f;
            return x;
        }
        // RIFF pads chunks to an even length: a size of 5 takes 6 bytes.
        at = body + size + (size & 1);
    }
    return {};
}

std::vector<float> Spoken(int rate, int voice) {
    std::random_device rd;
    const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                      ("ec_quality_" + std::to_string(rd()) + std::to_string(voice));
    std::error_code ec;
    // create_directory also returns false for a folder that exists, so remove_all below deletes
    // only what this call made. An empty result sends SpeechLike to its fallback.
    if (!std::filesystem::create_directory(dir, ec))
        return {};
    const std::string raw = (dir / "raw.wav").string();
    const std::string out = (dir / "speech.wav").string();
    const std::string speak = std::string("espeak-ng -v ") + (voice == 0 ? "en-us -p 35" : "en-gb -p 70") +
                              " -s 165 -w '" + raw + "' '" + kSentences[voice % 2] + "' >/dev/null 2>&1";
    // -R: the same dither on every run, so that the figures repeat.
    const std::string convert =
        "sox -R '" + raw + "' -r " + std::to_string(rate) + " -c 1 -b 16 '" + out + "' >/dev/null 2>&1";
    std::vector<float> x;
    if (std::system(speak.c_str()) == 0 && std::system(convert.c_str()) == 0)
        x = ReadWave(out);
    std::filesystem::remove_all(dir, ec);
    return x;
}

// Syllables of 120 to 300 ms with pauses, a pitch of 90 to 220 Hz and two moving formants.
std::vector<float> Synthetic(int rate, size_t count, int voice) {
    std::mt19937 rng(1234u + static_cast<uint32_t>(voice));
    std::uniform_real_distribution<double> u(0.0, 1.0);
    std::vector<float> x(count, 0.0f);
    size_t at = 0;
    double phase = 0.0;
    while (at < count) {
        const size_t length = static_cast<size_t>(rate * (0.12 + 0.18 * u(rng)));
        const double pitch = (voice == 0 ? 90.0 : 170.0) + 50.0 * u(rng);
        const double f1 = 300.0 + 600.0 * u(rng);
        const double f2 = 900.0 + 1600.0 * u(rng);
        for (size_t i = 0; i < length && at + i < count; ++i) {
            const double t = static_cast<double>(i) / static_cast<double>(length);
            const double envelope = std::sin(std::numbers::pi * t);
            // Summing the phase lets the pitch rise by 10% within a syllable without jumps in the
            // waveform.
            phase += 2.0 * std::numbers::pi * pitch * (1.0 + 0.1 * t) / rate;
            double v = 0.0;
            // The 0.45 bound leaves room for that rise: 0.45 * 1.1 = 0.495 of the rate, still
            // under half, so no harmonic aliases.
            for (int h = 1; pitch * h < rate * 0.45 && h < 40; ++h) {
                const double f = pitch * h;
                const double w =
                    std::exp(-std::pow((f - f1) / 150.0, 2)) + 0.5 * std::exp(-std::pow((f - f2) / 250.0, 2));
                v += (w + 0.02) * std::sin(h * phase) / h;
            }
            x[at + i] = static_cast<float>(envelope * v);
        }
        at += length + static_cast<size_t>(rate * (0.04 + 0.2 * u(rng)));
    }
    return x;
}

// Measures the level over the louder half of the 320-sample frames, so that pauses do not pull it
// down. Frame powers 0, 0, 0.04, 0.04 give a level of 0.2; an rms of 0.1 then halves each sample.
// Silence, or fewer than 320 samples, gives level 0 and leaves x as it is.
void ScaleToRms(std::vector<float>& x, double rms) {
    std::vector<double> frames;
    const size_t step = 320;
    for (size_t i = 0; i + step <= x.size(); i += step)
        frames.push_back(Energy(x.data() + i, step) / step);
    std::sort(frames.begin(), frames.end());
    double loud = 0.0;
    for (size_t i = frames.size() / 2; i < frames.size(); ++i)
        loud += frames[i];
    const double now = std::sqrt(loud / std::max<size_t>(1, frames.size() - frames.size() / 2));
    if (now > 0.0)
        for (float& v : x)
            v = static_cast<float>(v * rms / now);
}

} // namespace

double Energy(const float* x, size_t count) {
    double e = 0.0;
    for (size_t i = 0; i < count; ++i)
        e += static_cast<double>(x[i]) * x[i];
    return e;
}

// rms is the standard deviation and must be above 0.
std::vector<float> GaussianNoise(size_t count, double rms, uint32_t seed) {
    std::mt19937 rng(seed);
    std::normal_distribution<double> n(0.0, rms);
    std::vector<float> x(count);
    for (float& v : x)
        v = static_cast<float>(n(rng));
    return x;
}

// At 16000 Hz, 10 ms and 120 ms give 160 zeros and 1920 random taps. lengthMs must give at least
// one tap, since the scaling divides by their energy.
std::vector<float> EchoPath(int rate, int delayMs, int lengthMs, double gain, uint32_t seed) {
    const size_t delay = static_cast<size_t>(rate) * static_cast<size_t>(delayMs) / 1000;
    const size_t length = static_cast<size_t>(rate) * static_cast<size_t>(lengthMs) / 1000;
    std::vector<float> h = GaussianNoise(delay + length, 1.0, seed);
    std::fill_n(h.begin(), delay, 0.0f);
    double energy = 0.0;
    for (size_t i = 0; i < length; ++i) {
        h[delay + i] *=
            static_cast<float>(std::pow(10.0, -3.0 * static_cast<double>(i) / static_cast<double>(length)));
        energy += static_cast<double>(h[delay + i]) * h[delay + i];
    }
    // Energy grows with the square of the amplitude, hence the root.
    for (float& v : h)
        v = static_cast<float>(v * std::sqrt(gain / energy));
    return h;
}

// Direct convolution, cut to the length of x, with silence assumed before its first sample. The
// leading zeros of h are skipped, which saves the delay part of an echo path for each output
// sample.
std::vector<float> Convolve(const std::vector<float>& x, const std::vector<float>& h) {
    std::vector<float> y(x.size(), 0.0f);
    size_t first = 0;
    while (first < h.size() && h[first] == 0.0f)
        ++first;
    for (size_t n = 0; n < x.size(); ++n) {
        double acc = 0.0;
        for (size_t k = first; k < h.size() && k <= n; ++k)
            acc += static_cast<double>(h[k]) * x[n - k];
        y[n] = static_cast<float>(acc);
    }
    return y;
}

std::vector<float> SpeechLike(int rate, size_t count, double rms, int voice, std::string& origin) {
    std::vector<float> spoken = Spoken(rate, voice);
    std::vector<float> x;
    // Over one second of speech is required, which also keeps the repeat loop below from running
    // forever on an empty vector.
    if (spoken.size() > static_cast<size_t>(rate)) {
        origin = "espeak-ng + sox";
        while (x.size() < count)
            x.insert(x.end(), spoken.begin(), spoken.end());
        x.resize(count);
    } else {
        origin = "synthetic bursts";
        x = Synthetic(rate, count, voice);
    }
    // Scaling comes after the repeat and cut, so the level is that of the samples returned.
    ScaleToRms(x, rms);
    return x;
}

} // namespace bench
