#pragma once

#include "rtp/sample_ring.h"

#include <cstdint>

namespace dsp {

enum class IntervalKind : int32_t {
    SilenceToDelete = 0,
    SilenceToDuplicate = 1,
    PeriodToDelete = 2,
    PeriodToDuplicate = 3
};

// "silence to delete", "silence to duplicate", "period to delete", "period to duplicate".
const wchar_t* IntervalKindText(IntervalKind kind);

// An interval of the held samples, counted from the read index; len 0 means nothing was found.
struct StretchInterval {
    uint64_t pos = 0;
    uint64_t len = 0;
    float peak = 0.0f;
    IntervalKind kind = IntervalKind::SilenceToDelete;
};

// What the searches look for, in samples and linear amplitude.
struct IntervalLimits {
    uint64_t reserve = 0;       // samples already played at the front of the held ones
    uint64_t minPeriod = 0;     // shortest interval taken
    uint64_t maxPeriod = 0;     // longest period taken
    float silenceThreshold = 0; // a sample with a smaller magnitude is silent
    float crossingFloor = 0;    // hysteresis of a zero crossing
};

// The length searched for in silence, and cut at a start when nothing better is found.
uint64_t PreferredLength(const IntervalLimits& limits);

// The first silent run after the reserve that reaches the preferred length (cut to it), or else the first
// one of at least minPeriod samples.
StretchInterval FindSilenceToDelete(const SampleRing::Spans& samples, const IntervalLimits& limits);
// The first silent run of at least minPeriod samples that ends at or after the reserve; of a longer run
// than maxPeriod only its last maxPeriod samples.
StretchInterval FindSilenceToDuplicate(const SampleRing::Spans& samples, const IntervalLimits& limits);
// The waveform period (between two zero crossings of one direction) of minPeriod to maxPeriod samples with
// the lowest peak; to delete it starts at or after the reserve, to duplicate it ends there or later.
StretchInterval FindPeriod(const SampleRing::Spans& samples, const IntervalLimits& limits, bool toDelete);

} // namespace dsp
