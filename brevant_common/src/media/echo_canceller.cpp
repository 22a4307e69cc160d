/*
 * Builds option strings for an echo-cancelling engine and wraps one instance of it.
 * EchoCancellerOptionsFor chooses the mode for a rate, the constructor splits the resulting string
 * into the words the engine takes, and Process then works frame by frame on that instance.
 */
#include "media/echo_canceller.h"

#include "ec_wrapper.h"

#include <algorithm>

namespace Media {
namespace {

constexpr const char* kDefaultOptions =
    "-wb -fpSin -fpRin -fpSout -miclvl1 -micspeed1 -miclimits0 -echoSupp7";
// Float samples in and out, internal microphone levelling, strongest echo suppression.
constexpr const char* kCommonOptions = " -fpSin -fpRin -fpSout -miclvl1 -micspeed1 -miclimits0 -echoSupp7";

struct RateMode {
    uint32_t sampleRate;
    const char* word;
};

// The engine's modes whose 20 ms frame is exactly the chain's (rate / 50 samples).
constexpr RateMode kRateModes[] = {{8000, "-nb"}, {16000, "-wb"}, {32000, "-swb"}, {48000, "-uwb"}};

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

} // namespace

std::vector<std::string> SplitOptions(const std::string& options) {
    std::vector<std::string> words;
    auto it = options.begin();
    while (it != options.end()) {
        it = std::find_if_not(it, options.end(), IsBlank);
        const auto end = std::find_if(it, options.end(), IsBlank);
        // Trailing blanks lead to an empty range at the end, which is skipped: " -wb  -fpSin "
        // yields just two words.
        if (it != end)
            words.emplace_back(it, end);
        it = end;
    }
    return words;
}

std::optional<std::string> EchoCancellerOptionsFor(uint32_t sampleRate) {
    // The rate must match exactly: 48000 gives "-uwb" and the common options, 44100 gives none.
    for (const RateMode& mode : kRateModes)
        if (mode.sampleRate == sampleRate)
            return std::string(mode.word) + kCommonOptions;
    return std::nullopt;
}

EchoCanceller::EchoCanceller(const std::string& options, size_t frameSamples) : _frameSamples(frameSamples) {
    const std::vector<std::string> words = SplitOptions(options.empty() ? kDefaultOptions : options);
    _instance = ecw_Create(words);
}

EchoCanceller::~EchoCanceller() {
    ecw_Destroy(_instance);
}

void EchoCanceller::Process(const float* mic, const float* farEnd, float* out) {
    if (!_instance) {
        std::copy_n(mic, _frameSamples, out);
        return;
    }
    // No length is passed, so the buffers must fit the mode's frame, 320 samples at 16000 Hz.
    aec_Process(_instance, mic, farEnd, out);
}

} // namespace Media
