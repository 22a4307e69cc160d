#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct aec_Instance;

namespace Media {

// The words of an option string: every run of blanks, tabs or line ends separates two words.
std::vector<std::string> SplitOptions(const std::string& options);

// The option string for the echo canceller at a sampling rate; none for a rate the engine has no mode
// for (its frames of 20 ms would not match the chain's).
std::optional<std::string> EchoCancellerOptionsFor(uint32_t sampleRate);

// One echo-canceller engine instance made from an option string (empty: the 16 kHz float default) for
// frames of frameSamples samples. Owned by the voice client; Process is called by one thread at a time.
class EchoCanceller final {
public:
    EchoCanceller(const std::string& options, size_t frameSamples);
    ~EchoCanceller();
    EchoCanceller(const EchoCanceller&) = delete;
    EchoCanceller& operator=(const EchoCanceller&) = delete;

    // False when the engine refused the options; Process then copies mic to out.
    bool IsValid() const { return _instance != nullptr; }
    // One 20 ms frame of float samples each: mic is the microphone, farEnd the loudspeaker reference.
    void Process(const float* mic, const float* farEnd, float* out);

private:
    const size_t _frameSamples;
    aec_Instance* _instance = nullptr;
};

} // namespace Media
