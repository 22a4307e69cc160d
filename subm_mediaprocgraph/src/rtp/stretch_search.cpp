/*
 * Picks one interval of the held samples that can be cut out or repeated to change how long
 * playback lasts. The silence searches walk runs of quiet samples through one shared helper and
 * stop at the first run that suits them. The period search instead passes over all samples,
 * following one candidate per crossing direction, and keeps the quietest acceptable one. Positions
 * count from the start of the spans, and a result whose length stayed 0 means that nothing was
 * found.
 */
#include "rtp/stretch_search.h"

#include <cmath>

namespace dsp {
namespace {

// Larger than any accepted peak at the start of a period search.
constexpr float kNoPeakYet = 2.0f;

// Calls onRun(start, len) for each maximal run of silent samples from index from on, in order, until
// it returns true.
template <typename OnRun>
void ForEachSilentRun(const SampleRing::Spans& samples, uint64_t from, float threshold, OnRun&& onRun) {
    // Meaningful only while runLen is above 0.
    uint64_t runStart = 0;
    uint64_t runLen = 0;
    for (uint64_t i = from; i < samples.size(); ++i) {
        // The comparison is strict, so a sample exactly at the threshold ends the run.
        if (std::fabs(samples[i]) < threshold) {
            if (runLen == 0) {
                runStart = i;
            }
            ++runLen;
        } else if (runLen > 0) {
            if (onRun(runStart, runLen)) {
                return;
            }
            runLen = 0;
        }
    }
    // A run that reaches the last sample has no louder one after it to close it, so it is reported
    // here.
    if (runLen > 0) {
        onRun(runStart, runLen);
    }
}

// A period followed from one zero crossing to the next of the same direction.
struct Candidate {
    bool open = false;
    uint64_t start = 0;
    float peak = 0.0f;
};

// Best result so far, shared by both crossing directions so that they compete on peak alone.
struct PeriodSearch {
    const IntervalLimits& limits;
    bool toDelete;
    StretchInterval best;
    float bestPeak = kNoPeakYet;

    void Judge(const Candidate& candidate, uint64_t end) {
        // The sample at end belongs to the next period: crossings at 100 and 260 give 160 samples,
        // 100 to 259.
        const uint64_t len = end - candidate.start;
        // With a reserve of 480, a period from 400 to 560 may be duplicated but not deleted, since
        // deleting it would remove samples already played.
        const bool placed = toDelete ? candidate.start >= limits.reserve : end >= limits.reserve;
        // The strict peak comparison keeps the period judged first when two are equally loud.
        if (len >= limits.minPeriod && len <= limits.maxPeriod && candidate.peak < bestPeak && placed) {
            bestPeak = candidate.peak;
            best.pos = candidate.start;
            best.len = len;
            best.peak = candidate.peak;
        }
    }

    // A crossing ends the open candidate of its direction and starts the next one at m.
    void Step(Candidate& candidate, bool crossing, uint64_t m, float magnitude) {
        if (crossing) {
            if (candidate.open) {
                Judge(candidate, m);
            }
            // A period that was too short is dropped, not extended: the next one starts at this
            // crossing, with this sample as its first peak.
            candidate = Candidate{true, m, magnitude};
        } else if (candidate.open && magnitude > candidate.peak) {
            candidate.peak = magnitude;
        }
    }
};

} // namespace

const wchar_t* IntervalKindText(IntervalKind kind) {
    switch (kind) {
    case IntervalKind::SilenceToDelete:
        return L"silence to delete";
    case IntervalKind::SilenceToDuplicate:
        return L"silence to duplicate";
    case IntervalKind::PeriodToDelete:
        return L"period to delete";
    case IntervalKind::PeriodToDuplicate:
        return L"period to duplicate";
    }
    return L"";
}

uint64_t PreferredLength(const IntervalLimits& limits) {
    // Integer division rounds down: limits of 80 and 241 give 160.
    return (limits.minPeriod + limits.maxPeriod) / 2;
}

StretchInterval FindSilenceToDelete(const SampleRing::Spans& samples, const IntervalLimits& limits) {
    const uint64_t preferred = PreferredLength(limits);
    StretchInterval found{0, 0, 0.0f, IntervalKind::SilenceToDelete};
    StretchInterval fallback = found;
    ForEachSilentRun(samples, limits.reserve, limits.silenceThreshold, [&](uint64_t start, uint64_t len) {
        if (len >= preferred) {
            found.pos = start;
            found.len = preferred;
            return true;
        }
        // Remembers only the first usable short run and keeps looking. With limits of 80 and 240,
        // runs of 100 and then 200 samples yield 160 samples from the start of the second.
        if (fallback.len == 0 && len >= limits.minPeriod) {
            fallback.pos = start;
            fallback.len = len;
        }
        return false;
    });
    return found.len > 0 ? found : fallback;
}

StretchInterval FindSilenceToDuplicate(const SampleRing::Spans& samples, const IntervalLimits& limits) {
    StretchInterval found{0, 0, 0.0f, IntervalKind::SilenceToDuplicate};
    ForEachSilentRun(samples, 0, limits.silenceThreshold, [&](uint64_t start, uint64_t len) {
        if (len < limits.minPeriod || start + len < limits.reserve) {
            return false;
        }
        // Keeps the tail, so the piece still ends where the silence ends: a run of 500 from 300
        // with a maxPeriod of 240 gives 240 samples from 560.
        const uint64_t taken = len > limits.maxPeriod ? limits.maxPeriod : len;
        found.pos = start + len - taken;
        found.len = taken;
        return true;
    });
    return found;
}

StretchInterval FindPeriod(const SampleRing::Spans& samples, const IntervalLimits& limits, bool toDelete) {
    PeriodSearch search{limits, toDelete, {}};
    search.best.kind = toDelete ? IntervalKind::PeriodToDelete : IntervalKind::PeriodToDuplicate;
    const float floor = limits.crossingFloor;
    Candidate falling;
    Candidate rising;
    // Starts at 1 because a crossing needs the sample before it; a candidate still open after the
    // last sample is never judged.
    for (uint64_t m = 1; m < samples.size(); ++m) {
        const float p = samples[m - 1];
        const float x = samples[m];
        const float magnitude = std::fabs(x);
        // Falling fires on passing below -floor, rising on reaching +floor, so noise that stays
        // between the two starts no period.
        search.Step(falling, p >= -floor && x < -floor, m, magnitude);
        search.Step(rising, p < floor && x >= floor, m, magnitude);
    }
    return search.best;
}

} // namespace dsp
