/*
 * Checks the searches that choose which stretch of audio to delete or duplicate, on short
 * hand-made rows of samples. A test builds loud samples with silent runs, or a chain of sine
 * periods, views them through Spans and compares the position and length found. Positions count
 * from the oldest sample, and the first 4 are the reserve: a deletion has to start after them,
 * while a duplication may start among them. Length 0 means that nothing was found.
 */
#include "rtp/stretch_search.h"

#include <cmath>
#include <gtest/gtest.h>
#include <numbers>
#include <vector>

namespace {

constexpr float kLoud = 0.5f;

// reserve 4, periods 4 to 8 (preferred 6), silence below 0.01.
dsp::IntervalLimits Limits() {
    return dsp::IntervalLimits{4, 4, 8, 0.01f, 0.0001f};
}

// Only a view, so the vector must outlive the result. The empty second part stands for samples
// that don't wrap.
dsp::SampleRing::Spans Spans(const std::vector<float>& samples) {
    return dsp::SampleRing::Spans{std::span<const float>(samples), {}};
}

// Loud samples with silent runs [start, start + len).
std::vector<float> WithSilence(size_t n, std::initializer_list<std::pair<size_t, size_t>> runs) {
    // Each run has to lie within n, as fill_n checks no bounds.
    std::vector<float> v(n, kLoud);
    for (const auto& [start, len] : runs) {
        std::fill_n(v.begin() + static_cast<std::ptrdiff_t>(start), len, 0.0f);
    }
    return v;
}

// Sine periods of the given lengths and peaks, one after the other, starting at a rising crossing.
std::vector<float> Periods(std::initializer_list<std::pair<size_t, float>> periods) {
    std::vector<float> v;
    for (const auto& [len, peak] : periods) {
        for (size_t i = 0; i < len; ++i) {
            // Sampling at i + 0.5 makes each period start above zero and end below it, so periods
            // meet at a sign change. With 6 samples the second one falls on the peak itself.
            v.push_back(peak * static_cast<float>(std::sin(2.0 * std::numbers::pi * (i + 0.5) / len)));
        }
    }
    // Closes the last period: without a sample above zero after it, its end could not be seen.
    v.push_back(kLoud);
    return v;
}

TEST(StretchSearchTest, KindTexts) {
    EXPECT_STREQ(dsp::IntervalKindText(dsp::IntervalKind::SilenceToDelete), L"silence to delete");
    EXPECT_STREQ(dsp::IntervalKindText(dsp::IntervalKind::SilenceToDuplicate), L"silence to duplicate");
    EXPECT_STREQ(dsp::IntervalKindText(dsp::IntervalKind::PeriodToDelete), L"period to delete");
    EXPECT_STREQ(dsp::IntervalKindText(dsp::IntervalKind::PeriodToDuplicate), L"period to duplicate");
}

struct SilenceCase {
    const char* what;
    std::vector<float> samples;
    uint64_t pos;
    uint64_t len;
};

TEST(StretchSearchTest, SilenceToDelete) {
    // A run of 6 is looked for first, so with runs of 4 and 7 the later one wins; with 4 and 5
    // neither is long enough and the earlier is taken whole. Of the run {0, 9} the reserve keeps 4
    // samples, which leaves 5 from position 4.
    const SilenceCase cases[] = {
        {"none", WithSilence(30, {}), 0, 0},
        {"in the reserve only", WithSilence(30, {{0, 4}}), 0, 0},
        {"too short", WithSilence(30, {{10, 3}}), 0, 0},
        {"long run cut to the preferred length", WithSilence(30, {{10, 9}}), 10, 6},
        {"a preferred run wins over an earlier short one", WithSilence(30, {{5, 4}, {12, 7}}), 12, 6},
        {"else the first run of minPeriod", WithSilence(30, {{5, 4}, {12, 5}}), 5, 4},
        {"a run up to the end", WithSilence(30, {{25, 5}}), 25, 5},
        {"a run across the reserve starts at it", WithSilence(30, {{0, 9}}), 4, 5},
    };
    for (const SilenceCase& c : cases) {
        const dsp::StretchInterval found = dsp::FindSilenceToDelete(Spans(c.samples), Limits());
        EXPECT_EQ(found.len, c.len) << c.what;
        if (c.len > 0) {
            EXPECT_EQ(found.pos, c.pos) << c.what;
        }
        EXPECT_EQ(found.kind, dsp::IntervalKind::SilenceToDelete);
    }
}

TEST(StretchSearchTest, SilenceToDuplicate) {
    // A run must reach the end of the reserve: {0, 4} does and {0, 3} does not. Of the 12 samples
    // from 10 the last 8 are taken, 22 - 8 = 14. Unlike a deletion, the first usable run wins even
    // if a later one is longer.
    const SilenceCase cases[] = {
        {"none", WithSilence(30, {}), 0, 0},
        {"ending before the reserve", WithSilence(30, {{0, 3}, {20, 2}}), 0, 0},
        {"ending at the reserve", WithSilence(30, {{0, 4}}), 0, 4},
        {"history and after", WithSilence(30, {{2, 6}}), 2, 6},
        {"longer than maxPeriod: its last samples", WithSilence(30, {{10, 12}}), 14, 8},
        {"the first that fits", WithSilence(30, {{10, 5}, {20, 8}}), 10, 5},
        {"up to the end", WithSilence(30, {{24, 6}}), 24, 6},
    };
    for (const SilenceCase& c : cases) {
        const dsp::StretchInterval found = dsp::FindSilenceToDuplicate(Spans(c.samples), Limits());
        EXPECT_EQ(found.len, c.len) << c.what;
        EXPECT_EQ(found.pos, c.pos) << c.what;
        EXPECT_EQ(found.kind, dsp::IntervalKind::SilenceToDuplicate);
    }
}

TEST(StretchSearchTest, SearchesSpanTheWrapOfTheRing) {
    // 3 and 4 silent samples join into a run of 7 over the wrap, cut to 6 from position 9.
    // Searched alone, the first part would be too short and the second would start at 12.
    const std::vector<float> first = WithSilence(12, {{9, 3}});
    const std::vector<float> second = WithSilence(10, {{0, 4}});
    const dsp::SampleRing::Spans spans{std::span<const float>(first), std::span<const float>(second)};
    const dsp::StretchInterval found = dsp::FindSilenceToDelete(spans, Limits());
    EXPECT_EQ(found.pos, 9u);
    EXPECT_EQ(found.len, 6u);
}

struct PeriodCase {
    const char* what;
    std::vector<float> samples;
    bool toDelete;
    uint64_t pos;
    uint64_t len;
};

TEST(StretchSearchTest, PeriodWithTheLowestPeak) {
    // Each sine period starts at a rising crossing; the falling one is half a period later.
    std::vector<float> open = Periods({{2, kLoud}, {2, kLoud}, {6, 0.2f}});
    // Without the closing sample the period from 4 has no end. The one from 3 to 7 is long enough
    // but starts inside the reserve, so it can't be deleted.
    open.pop_back();
    // The quiet period at 2 starts inside the reserve, so only a duplication may take it. All that
    // start later reach 0.3, and the first of them is at 5, a falling crossing: crossings in both
    // directions can start a period.
    const std::vector<float> quietHistory = Periods({{2, kLoud}, {6, 0.1f}, {6, 0.3f}, {6, 0.3f}});
    // In the first case the stretch from 5 to 11 still holds half of the 0.4 period, so the one at
    // 8, which stays within 0.2, has the lowest peak.
    const PeriodCase cases[] = {
        {"lowest of three", Periods({{2, kLoud}, {6, 0.4f}, {6, 0.2f}, {6, 0.3f}}), true, 8, 6},
        {"equal peaks keep the first", Periods({{6, 0.2f}, {6, 0.2f}, {6, 0.2f}}), true, 6, 6},
        {"too short", Periods({{2, kLoud}, {3, 0.1f}, {3, 0.1f}, {3, 0.1f}}), true, 0, 0},
        {"too long", Periods({{2, kLoud}, {9, 0.1f}, {9, 0.1f}}), true, 0, 0},
        {"the last period is still open", open, true, 0, 0},
        {"to delete it starts after the reserve", quietHistory, true, 5, 6},
        {"to duplicate it may start in the history", quietHistory, false, 2, 6},
    };
    for (const PeriodCase& c : cases) {
        const dsp::StretchInterval found = dsp::FindPeriod(Spans(c.samples), Limits(), c.toDelete);
        EXPECT_EQ(found.len, c.len) << c.what;
        EXPECT_EQ(found.pos, c.pos) << c.what;
        EXPECT_EQ(found.kind,
                  c.toDelete ? dsp::IntervalKind::PeriodToDelete : dsp::IntervalKind::PeriodToDuplicate);
    }
}

TEST(StretchSearchTest, PeriodPeakIsReported) {
    const std::vector<float> samples = Periods({{2, kLoud}, {6, 0.2f}, {6, 0.2f}});
    const dsp::StretchInterval found = dsp::FindPeriod(Spans(samples), Limits(), true);
    ASSERT_EQ(found.len, 6u);
    EXPECT_NEAR(found.peak, 0.2f, 0.01f);
}

TEST(StretchSearchTest, NoCrossingNoPeriod) {
    // Long enough for five of the longest periods, but the sign never changes, so no boundary
    // exists.
    const std::vector<float> dc(40, kLoud);
    EXPECT_EQ(dsp::FindPeriod(Spans(dc), Limits(), true).len, 0u);
    EXPECT_EQ(dsp::FindPeriod(Spans(dc), Limits(), false).len, 0u);
}

} // namespace
