#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Synthetic test signals of the echo quality harness.
namespace bench {

std::vector<float> GaussianNoise(size_t count, double rms, uint32_t seed);

// A room echo: delayMs of silence, then a random impulse response of lengthMs whose envelope decays
// by 60 dB over its length, scaled to the given energy gain (sum of squares).
std::vector<float> EchoPath(int rate, int delayMs, int lengthMs, double gain, uint32_t seed);

std::vector<float> Convolve(const std::vector<float>& x, const std::vector<float>& h);

// Speech of at least count samples at rate, scaled to the rms over its louder half. Made with espeak-ng
// and sox in a temporary folder when both run, otherwise harmonic bursts with moving formants;
// origin says which.
std::vector<float> SpeechLike(int rate, size_t count, double rms, int voice, std::string& origin);

double Energy(const float* x, size_t count);

} // namespace bench
