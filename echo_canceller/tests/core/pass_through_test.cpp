/*
 * Sends a tone through the engine with its processing stages turned off and checks that it comes
 * out at the same level, late by the transform size less one frame. Option words select the rate
 * and formats for ecw_Create, then each frame is encoded, processed and decoded into one long
 * output array. The measurements start after the last frame, on that array alone, so the instance
 * can be destroyed first. The cases are every pairing of the rate and format tables.
 */
#include "ec_wrapper.h"

#include <cmath>
#include <gtest/gtest.h>
#include <numbers>
#include <string>
#include <vector>

namespace {

// Every stage off: no echo or noise suppression, no ARC, no half duplex, no NLP, the weakest white comfort
// noise, no companding, no high-pass beyond bin 0, external microphone levelling without a callback.
const std::vector<std::string> kStagesOff = {"-echoSupp0",    "-arcLevel0",    "-noiseSupp0", "-hdDepth0",
                                             "-nlpProfile0",  "-nlpStrength0", "-cngLevel0",  "-cngType0",
                                             "-compProfile0", "-hpf0",         "-miclvl0"};

// The expected delay is derived from fftSize and frame: at 8000 Hz it is 512 - 160 = 352 samples.
// The test compares frame with the engine's own value before relying on it.
struct RateCase {
    const char* word;
    int rate;
    int fftSize;
    int frame;
};

// Each frame is 20 ms long. Three of the rates use a transform size that is three times a power of
// two, such as 1536 = 3 * 512.
constexpr RateCase kRates[] = {{"-nb", 8000, 512, 160},     {"-wb", 16000, 1024, 320},
                               {"-wb+", 22050, 1536, 441},  {"-swb", 32000, 2048, 640},
                               {"-swb+", 44100, 3072, 882}, {"-uwb", 48000, 3072, 960}};

struct FormatCase {
    const char* name;
    const char* sinWord;
    const char* rinWord;
    const char* soutWord;
    double sinScale; // full scale of the input samples
    double soutScale;
};

constexpr FormatCase kFormats[] = {
    {"16bit", "-16bitSin", "-16bitRin", "-16bitSout", 32768.0, 32768.0},
    {"32bit", "-32bitSin", "-32bitRin", "-32bitSout", 2147483648.0, 2147483648.0},
    {"Float", "-fpSin", "-fpRin", "-fpSout", 1.0, 1.0},
    {"16bitInFloatOut", "-16bitSin", "-16bitRin", "-fpSout", 32768.0, 1.0},
};

struct PassCase {
    RateCase rate;
    FormatCase format;
};

void PrintTo(const PassCase& c, std::ostream* os) {
    *os << c.rate.word << " " << c.format.name;
}

// The result has four bytes per sample whatever the format, so 16-bit data fills only the first
// half. The scaled value must fit the integer type: 0.5 becomes 16384, but 1.0 would become 32768,
// one more than int16_t holds.
std::vector<unsigned char> Encode(const std::vector<double>& x, const char* word, double scale) {
    const std::string w = word;
    std::vector<unsigned char> out(x.size() * 4);
    for (size_t i = 0; i < x.size(); ++i) {
        const double v = x[i] * scale;
        if (w.starts_with("-16bit"))
            reinterpret_cast<int16_t*>(out.data())[i] = static_cast<int16_t>(std::lround(v));
        else if (w.starts_with("-32bit"))
            reinterpret_cast<int32_t*>(out.data())[i] = static_cast<int32_t>(std::llround(v));
        else
            reinterpret_cast<float*>(out.data())[i] = static_cast<float>(v);
    }
    return out;
}

// The index counts samples, not bytes: sample 3 starts at byte 6 in 16-bit data and at byte 12
// otherwise. The word must name the format the bytes were written in.
double Decode(const std::vector<unsigned char>& bytes, size_t i, const char* word, double scale) {
    const std::string w = word;
    if (w.starts_with("-16bit"))
        return reinterpret_cast<const int16_t*>(bytes.data())[i] / scale;
    if (w.starts_with("-32bit"))
        return reinterpret_cast<const int32_t*>(bytes.data())[i] / scale;
    return reinterpret_cast<const float*>(bytes.data())[i] / scale;
}

// Least-squares amplitude of a tone of known frequency in x.
double ToneAmplitude(const double* x, int count, double omega, double phase0) {
    // These are the sums of the normal equations for fitting a * sin + b * cos to x. The cross
    // term sc is needed because a frame seldom holds whole periods: 160 samples at 0.137 cycles
    // each make 21.92.
    double ss = 0, cc = 0, sc = 0, xs = 0, xc = 0;
    for (int i = 0; i < count; ++i) {
        const double s = std::sin(omega * i + phase0);
        const double c = std::cos(omega * i + phase0);
        ss += s * s;
        cc += c * c;
        sc += s * c;
        xs += x[i] * s;
        xc += x[i] * c;
    }
    // Zero when the sine and cosine columns are proportional, as for omega = 0, so the frequency
    // has to lie strictly between zero and half the sampling rate.
    const double det = ss * cc - sc * sc;
    const double a = (xs * cc - xc * sc) / det;
    const double b = (xc * ss - xs * sc) / det;
    // A phase shift only moves amplitude between a and b, so this result does not depend on phase0
    // and says nothing about the delay.
    return std::hypot(a, b);
}

class PassThrough : public testing::TestWithParam<PassCase> {};

// With every stage off, a mid-band tone leaves delayed by N - frame samples at its own level.
TEST_P(PassThrough, ToneLeavesDelayedAndUnchanged) {
    const PassCase& c = GetParam();
    std::vector<std::string> words = kStagesOff;
    words.insert(words.end(), {c.rate.word, c.format.sinWord, c.format.rinWord, c.format.soutWord});
    aec_Instance* instance = ecw_Create(words);
    ASSERT_NE(instance, nullptr);
    ASSERT_EQ(aec_GetParams(instance)->working.row.frame, c.rate.frame);

    const double amplitude = 0.5; // -6 dB of full scale
    // The frequency is a fixed share of the sampling rate, 1096 Hz at 8000 Hz and 6576 Hz at 48000
    // Hz, so the tone has the same relative place in the spectrum at every rate.
    const double omega = 2.0 * std::numbers::pi * 0.137;
    const int frame = c.rate.frame;
    // The integer quotient is 3 at all six rates, which gives 15 frames.
    const int frames = c.rate.fftSize / frame + 12;
    std::vector<double> input(static_cast<size_t>(frame * frames)), output(input.size());
    for (size_t i = 0; i < input.size(); ++i)
        input[i] = amplitude * std::sin(omega * static_cast<double>(i));
    const std::vector<double> silence(static_cast<size_t>(frame), 0.0);
    // The near-end scale is used for the reference too. That makes no difference here, since zero
    // stays zero at any scale.
    const std::vector<unsigned char> rin = Encode(silence, c.format.rinWord, c.format.sinScale);
    std::vector<unsigned char> sout(static_cast<size_t>(frame) * 4);
    for (int f = 0; f < frames; ++f) {
        const std::vector<double> chunk(input.begin() + f * frame, input.begin() + (f + 1) * frame);
        const std::vector<unsigned char> sin = Encode(chunk, c.format.sinWord, c.format.sinScale);
        ASSERT_EQ(aec_Process(instance, sin.data(), rin.data(), sout.data()), 1);
        for (int i = 0; i < frame; ++i)
            output[static_cast<size_t>(f * frame + i)] =
                Decode(sout, static_cast<size_t>(i), c.format.soutWord, c.format.soutScale);
    }
    ecw_Destroy(instance);

    const int delay = c.rate.fftSize - frame;
    // The first frame checked lies wholly past the delay. At 8000 Hz frame 4 starts at sample 640,
    // so the matching input index is 640 - 352 = 288 and never negative. Frames 4 to 14 are
    // measured.
    const int settled = c.rate.fftSize / frame + 1;
    for (int f = settled; f < frames; ++f) {
        const double* out = &output[static_cast<size_t>(f * frame)];
        // The start phase is that of the input sample expected at the beginning of this frame.
        const double level = ToneAmplitude(out, frame, omega, omega * (f * frame - delay));
        EXPECT_NEAR(20.0 * std::log10(level / amplitude), 0.0, 0.2) << "frame " << f;
        double error = 0;
        for (int i = 0; i < frame; ++i) {
            // The level check would pass with a wrong delay, this one would not: a shift of one
            // sample gives an RMS error of about 0.29, far above the 0.015 allowed.
            const double d = out[i] - input[static_cast<size_t>(f * frame + i - delay)];
            error += d * d;
        }
        EXPECT_LT(std::sqrt(error / frame), 0.03 * amplitude) << "frame " << f << ": delay " << delay;
    }
}

std::vector<PassCase> AllCases() {
    std::vector<PassCase> cases;
    for (const RateCase& r : kRates)
        for (const FormatCase& f : kFormats)
            cases.push_back({r, f});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(EveryRateAndFormat, PassThrough, testing::ValuesIn(AllCases()),
                         [](const auto& info) {
                             // Test names may hold only letters, digits and underscores, so the
                             // numeric rate is used instead of the option word with its minus and
                             // plus signs, as in 8000Hz_16bit.
                             std::string name =
                                 std::to_string(info.param.rate.rate) + "Hz_" + info.param.format.name;
                             return name;
                         });

} // namespace
