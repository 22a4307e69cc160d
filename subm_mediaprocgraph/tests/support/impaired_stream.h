#pragma once

#include "support/impairment_relay.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace mediatest {

constexpr unsigned kStreamRate = 48000;
constexpr unsigned kPacketFrames = kStreamRate / 1000; // one packet and one pull per millisecond
constexpr float kImpulse = 0.95f;                      // louder than any test signal

// A sender and a receiver joined by one relay per network, run on virtual time: the sender's clock
// and the playout's pulls are stepped, so a run is deterministic and much faster than real time.
struct StreamScenario {
    Impairment networkA;
    Impairment networkB;
    double driftPpm = 0; // the sender's clock runs this much faster than the playout's
    int64_t durationMs = 2000;
    int32_t delay = 5; // the receiver's band in ms
    int32_t delayMax = 9;
    std::function<float(uint64_t)> signal; // sample index to value; silence when empty
    uint64_t impulseAt = 0;                // sample index of the marked impulse; 0: none
    bool stretchOnPull = false;            // as the stream manager sets it: corrections on push
};

struct PlayoutReport {
    bool completed = false;   // every datagram reached the receiver in time
    uint64_t underruns = 0;   // pulls that ran dry after playing had begun
    uint64_t streamStops = 0; // the receiver's stream-stopped reports
    uint64_t inserted = 0;    // samples the stretch buffer repeated
    uint64_t deleted = 0;     // samples it removed to lower the level
    uint64_t overflows = 0;   // pushes that did not fit, each a trim of the buffer
    uint64_t dropped = 0;     // datagrams the relays dropped
    uint64_t concealed = 0;   // losses the receiver filled with silence
    int64_t levelMin = -1;    // samples waiting after each pull, once playing began
    int64_t levelMax = -1;
    double latencyMs = -1;       // from the impulse's sending to its playing; -1: not found
    std::vector<float> output;   // everything played
    std::vector<int64_t> levels; // the level after each pull
};

PlayoutReport RunStream(const StreamScenario& scenario);

// A steady tone, and a speech-like signal: 240 ms tone bursts with 160 ms of silence between them.
float Tone(uint64_t sample);
float SpeechLike(uint64_t sample);

} // namespace mediatest
