/*
 * Checks how option strings for the echo canceller are split and built, and how an EchoCanceller
 * behaves with default and with refused options. A sampling rate gives an option string or none,
 * SplitOptions cuts such a string into words, and the canceller takes a string with a frame
 * length. Process then reads and writes one frame of that length per call.
 */
#include "media/echo_canceller.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using namespace Media;

constexpr size_t kWidebandFrame = 320;

// Blanks are spaces, tabs, carriage returns and line feeds; leading and trailing ones add no empty
// word.
TEST(SplitOptionsTest, EveryRunOfBlanksSeparatesTwoWords) {
    struct Case {
        const char* text;
        std::vector<std::string> words;
    };
    const Case cases[] = {
        {"", {}},
        {"  \t\r\n ", {}},
        {"-wb", {"-wb"}},
        {" -wb  -fpSin\t-fpRin\r\n-fpSout ", {"-wb", "-fpSin", "-fpRin", "-fpSout"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SplitOptions(c.text), c.words) << c.text;
}

TEST(EchoCancellerOptionsTest, EachEngineModeRateHasItsWordAndOtherRatesNone) {
    constexpr const char* kRest = " -fpSin -fpRin -fpSout -miclvl1 -micspeed1 -miclimits0 -echoSupp7";
    struct Case {
        uint32_t rate;
        const char* mode; // none: no options
    };
    const Case cases[] = {{8000, "-nb"},    {16000, "-wb"},   {32000, "-swb"},  {48000, "-uwb"},
                          {22050, nullptr}, {44100, nullptr}, {11025, nullptr}, {0, nullptr}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rate);
        const auto options = EchoCancellerOptionsFor(c.rate);
        if (c.mode) {
            // Must stop the test on failure, since the next line dereferences the optional.
            ASSERT_TRUE(options.has_value());
            EXPECT_EQ(*options, std::string(c.mode) + kRest);
        } else {
            EXPECT_FALSE(options.has_value());
        }
    }
}

TEST(EchoCancellerTest, EmptyOptionsMakeTheWidebandDefault) {
    EchoCanceller echo("", kWidebandFrame);
    EXPECT_TRUE(echo.IsValid());
    const std::vector<float> silence(kWidebandFrame, 0.0f);
    // Filled with 1.0 so that an output left unwritten fails the check below.
    std::vector<float> out(kWidebandFrame, 1.0f);
    echo.Process(silence.data(), silence.data(), out.data());
    for (float s : out)
        ASSERT_LT(std::abs(s), 1.0f);
}

TEST(EchoCancellerTest, RefusedOptionsPassTheMicrophoneThrough) {
    EchoCanceller echo("-opt7", kWidebandFrame); // rate mode 7 does not exist
    EXPECT_FALSE(echo.IsValid());
    std::vector<float> mic(kWidebandFrame);
    // The ramp i / 320 differs from both the constant far end and the zeroed output, so only a
    // true copy of the microphone compares equal.
    for (size_t i = 0; i < mic.size(); ++i)
        mic[i] = static_cast<float>(i) / kWidebandFrame;
    const std::vector<float> farEnd(kWidebandFrame, 0.5f);
    std::vector<float> out(kWidebandFrame, 0.0f);
    echo.Process(mic.data(), farEnd.data(), out.data());
    EXPECT_EQ(out, mic);
}

} // namespace
