/*
 * Tests a buffer that evens out audio between a pusher and a puller by deleting or duplicating
 * short stretches of signal. Harness feeds it frames from a Signal and notes the push and pull
 * totals with each log line, so a test can say at which sample a correction came and what it did
 * to the level. Level counts the samples waiting to be played; fill adds the 240 played samples
 * held as reserve. A correction test pushes one frame, which sets the level to 1080, moves it out
 * of the band of 720 to 1440 and then runs whole windows.
 */
#include "rtp/stretch_buffer.h"

#include <atomic>
#include <cmath>
#include <gtest/gtest.h>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr unsigned kRate = 48000;
// Delays are in ms, 48 samples each at 48000 Hz, so 15 and 30 give the band of 720 to 1440
// samples.
constexpr uint64_t kDelay = 15;
constexpr uint64_t kDelayMax = 30;
constexpr size_t kFrame = 48; // 1 ms at 48000 Hz
constexpr uint64_t kWindow = 48000;
constexpr uint64_t kReserve = 240;
// (720 + 1440) / 2, the level after the first push and after an ordinary overflow.
constexpr int64_t kMiddle = 1080;

// Times are in ms, periods included: 0.5 and 2.0 become 24 and 96 samples at 48000 Hz. Capacity is
// the sum of both delays, 45 ms or 2160 samples, and the ring adds the reserve of 240 to reach
// 2400.
dsp::StretchBufferConfig ReceiverConfig(uint64_t delay, uint64_t delayMax, bool adaptOnPull = false) {
    dsp::StretchBufferConfig config;
    config.controlWindow = 1000;
    config.stageWindow = 1000;
    config.capacity = delay + delayMax;
    config.minLevel = delay;
    config.maxLevel = delayMax;
    config.reserve = 5;
    config.minPeriod = 0.5f;
    config.maxPeriod = 2.0f;
    config.silenceThresholdDb = -50.0f;
    config.periodPeakThresholdDb = -20.0f;
    config.adaptOnPull = adaptOnPull;
    return config;
}

// Passes control twice because ReceiverConfig sets both windows to 1000 ms. The initializer is
// positional, so it must follow the field order of StretchBufferParams.
dsp::StretchBufferParams Params(uint64_t control, uint64_t capacity, uint64_t minLevel, uint64_t maxLevel,
                                uint64_t reserve, uint64_t minPeriod, uint64_t maxPeriod, bool adaptOnPull) {
    return dsp::StretchBufferParams{control,
                                    control,
                                    capacity,
                                    minLevel,
                                    maxLevel,
                                    reserve,
                                    minPeriod,
                                    maxPeriod,
                                    dsp::DbToLinear(-50),
                                    dsp::DbToLinear(-20),
                                    adaptOnPull};
}

// Taken whole for a configuration that can't be used, whatever rate was asked for. It adapts on
// pulls even where the configuration says false, and its ring is 320 + 80 = 400 samples.
const dsp::StretchBufferParams kFallback = Params(16000, 320, 64, 128, 80, 8, 32, true);

// A periodic test signal: a sine of a whole number of samples per period, or a constant.
struct Signal {
    size_t period = 0; // 0: constant
    float amplitude = 0.0f;
    // Runs on across calls, so pushes of any size join without a jump in phase.
    uint64_t t = 0;

    std::vector<float> Next(size_t n) {
        std::vector<float> out(n);
        for (float& x : out) {
            // Period 0 is sorted out first, as t % 0 would be undefined. Reducing t before the
            // sine makes every period repeat the same values, however long the run.
            x = period == 0
                    ? amplitude
                    : amplitude * static_cast<float>(std::sin(2.0 * std::numbers::pi *
                                                              static_cast<double>(t % period) / period));
            ++t;
        }
        return out;
    }
};

Signal Silence() {
    return Signal{0, 0.0f};
}
// Far above the silence threshold and without a zero crossing, so neither silence nor a period can
// be found and only a forced correction is left.
Signal Constant() {
    return Signal{0, 0.5f};
}
// One period per frame of 48 samples, inside the allowed 24 to 96. The amplitude makes it quiet or
// loud, the threshold of -20 dB being 0.1.
Signal Sine(float amplitude) {
    return Signal{kFrame, amplitude};
}

// A buffer with its log lines and events, each noted with the samples pushed and pulled so far.
struct Harness {
    struct Line {
        std::wstring text;
        uint64_t pushed;
        uint64_t pulled;
    };

    std::shared_ptr<dsp::StretchBuffer> buffer;
    std::vector<Line> lines;
    std::vector<int> events;
    uint64_t pushed = 0;
    uint64_t pulled = 0;

    explicit Harness(const dsp::StretchBufferConfig& config = ReceiverConfig(kDelay, kDelayMax),
                     unsigned rate = kRate, const std::wstring& name = L"Test", bool logging = true)
        : buffer(dsp::CreateStretchBuffer(config, rate, name, logging)) {
        // Both callbacks capture this, so a Harness must stay where it was built; a copy's buffer
        // would still report to the first object.
        buffer->SetLogCallback([this](const std::wstring& line) { lines.push_back({line, pushed, pulled}); });
        buffer->SetEventCallback([this](int event) { events.push_back(event); });
    }

    bool Push(Signal& signal, size_t n) {
        const std::vector<float> samples = signal.Next(n);
        // Counted before the call, so a line logged inside Push already includes this push. Pull
        // does the same.
        pushed += n;
        return buffer->Push(samples.data(), n);
    }
    std::vector<float> Pull(size_t n, bool* got = nullptr) {
        // No test signal holds -1, so a sample that the buffer left unwritten would show.
        std::vector<float> out(n, -1.0f);
        pulled += n;
        const bool result = buffer->Pull(out.data(), n);
        if (got != nullptr) {
            *got = result;
        }
        return out;
    }
    // Pushes and pulls one frame each until `pushed` reaches the given total.
    void RunUntilPushed(Signal& signal, uint64_t total) {
        // Overshoots by up to 47 samples if the goal is not a whole number of frames away. Without
        // a correction the level ends where it began.
        while (pushed < total) {
            Push(signal, kFrame);
            Pull(kFrame);
        }
    }
    // Pushes and pulls frames until a line holding text appears (or the pushed total reaches limit).
    const Line* RunUntilLine(Signal& signal, const std::wstring& text, uint64_t limit) {
        // Looks after the push and returns before the pull, so the caller sees the level with the
        // new frame still in it: 1560 for a start at 1512. The pointer goes into lines and holds
        // only until another line is logged.
        while (pushed < limit) {
            Push(signal, kFrame);
            if (const Line* line = Find(text)) {
                return line;
            }
            Pull(kFrame);
        }
        return nullptr;
    }
    const Line* Find(const std::wstring& text) const {
        for (const Line& line : lines) {
            if (line.text.find(text) != std::wstring::npos) {
                return &line;
            }
        }
        return nullptr;
    }
    size_t Count(const std::wstring& text) const {
        size_t count = 0;
        for (const Line& line : lines) {
            count += line.text.find(text) != std::wstring::npos ? 1 : 0;
        }
        return count;
    }
    // The first push of a frame, then level moved to the given value; the prefill is played out by the
    // frames that follow long before a control window ends.
    void StartAtLevel(Signal& signal, int64_t level) {
        // From 1080, a level of 1512 takes a push of 432 more and a level of 380 takes a pull of
        // 700. Levels above 2160 can't be reached this way, as the push would overflow.
        Push(signal, kFrame);
        if (level > kMiddle) {
            Push(signal, static_cast<size_t>(level - kMiddle));
        } else if (level < kMiddle) {
            Pull(static_cast<size_t>(kMiddle - level));
        }
    }
};

TEST(StretchBufferTest, DerivedSizesAtReceiverRates) {
    struct Case {
        unsigned rate;
        uint64_t delay, delayMax;
        dsp::StretchBufferParams expected;
        uint64_t stage1, stage2;
        size_t ring;
    };
    // Sizes use whole samples per ms, so 44100 Hz counts as 44: the window is 44000 and the
    // capacity 14 * 44 = 616. The stage bounds lie at 330 and 660 ms, 14520 and 29040, and the
    // ring is 616 + 220 = 836.
    const Case cases[] = {
        {48000, 15, 30, Params(48000, 2160, 720, 1440, 240, 24, 96, false), 15840, 31680, 2400},
        {16000, 5, 9, Params(16000, 224, 80, 144, 80, 8, 32, false), 5280, 10560, 304},
        {44100, 5, 9, Params(44000, 616, 220, 396, 220, 22, 88, false), 14520, 29040, 836},
    };
    for (const Case& c : cases) {
        Harness h(ReceiverConfig(c.delay, c.delayMax), c.rate);
        EXPECT_EQ(h.buffer->Params(), c.expected) << c.rate;
        EXPECT_EQ(h.buffer->Stage1Bound(), c.stage1) << c.rate;
        EXPECT_EQ(h.buffer->Stage2Bound(), c.stage2) << c.rate;
        EXPECT_EQ(h.buffer->RingSizeForTest(), c.ring) << c.rate;
        EXPECT_EQ(h.buffer->GetLevel(), 0) << c.rate;
    }
}

TEST(StretchBufferTest, DbToLinear) {
    // Amplitude, not power: 10 to the power of dB / 20.
    EXPECT_NEAR(dsp::DbToLinear(-50), 0.0031623f, 1e-7f);
    EXPECT_FLOAT_EQ(dsp::DbToLinear(-20), 0.1f);
    EXPECT_FLOAT_EQ(dsp::DbToLinear(0), 1.0f);
}

TEST(StretchBufferTest, UnusableConfigurationsTakeTheFallbackSet) {
    struct Case {
        const char* what;
        dsp::StretchBufferConfig config;
        unsigned rate;
    };
    dsp::StretchBufferConfig periodsCrossed = ReceiverConfig(kDelay, kDelayMax);
    // Now equal to maxPeriod, which is already refused: the minimum has to be strictly lower.
    periodsCrossed.minPeriod = 2.0f;
    dsp::StretchBufferConfig noMaxPeriod = ReceiverConfig(kDelay, kDelayMax);
    // Ordering comparisons with NaN are false, so a check must ask whether the range is valid, not
    // whether it is broken.
    noMaxPeriod.maxPeriod = std::nanf("");
    dsp::StretchBufferConfig capacityBelowMax = ReceiverConfig(kDelay, kDelayMax);
    // 20 ms is 960 samples, below the maximum level of 1440.
    capacityBelowMax.capacity = 20;
    dsp::StretchBufferConfig hugeCapacity = ReceiverConfig(kDelay, kDelayMax);
    // At 48 samples per ms this is 4.8 * 10^16, which fits in 64 bits but not in memory.
    hugeCapacity.capacity = 1'000'000'000'000'000;
    dsp::StretchBufferConfig overflowingWindow = ReceiverConfig(kDelay, kDelayMax);
    // A tenth of the 64-bit range times 48 would wrap, so the multiplication itself has to be
    // guarded.
    overflowingWindow.controlWindow = UINT64_MAX / 10;
    // A rate of 999 has no whole sample per ms, so every derived size would be 0.
    const Case cases[] = {
        {"1 ms at 16000 Hz", ReceiverConfig(1, 1), 16000},
        {"rate 0", ReceiverConfig(kDelay, kDelayMax), 0},
        {"rate below 1000 Hz", ReceiverConfig(kDelay, kDelayMax), 999},
        {"delay 0", ReceiverConfig(0, kDelayMax), kRate},
        {"both delays 0", ReceiverConfig(0, 0), kRate},
        {"delay max 0", ReceiverConfig(kDelay, 0), kRate},
        {"delay above delay max", ReceiverConfig(kDelayMax, kDelay), kRate},
        {"minPeriod not below maxPeriod", periodsCrossed, kRate},
        {"maxPeriod not a number", noMaxPeriod, kRate},
        {"capacity below the maximum level", capacityBelowMax, kRate},
        {"capacity too large for memory", hugeCapacity, kRate},
        {"window overflowing 64 bits", overflowingWindow, kRate},
    };
    for (const Case& c : cases) {
        Harness h(c.config, c.rate);
        EXPECT_EQ(h.buffer->Params(), kFallback) << c.what;
        EXPECT_EQ(h.buffer->RingSizeForTest(), 400u) << c.what;
    }
}

TEST(StretchBufferTest, NegativePeriodCountsAsZero) {
    dsp::StretchBufferConfig config = ReceiverConfig(kDelay, kDelayMax);
    // Taken as 0 rather than as a broken range: maxPeriod stays 96 and the fallback set is not
    // used.
    config.minPeriod = -0.5f;
    Harness h(config);
    EXPECT_EQ(h.buffer->Params().minPeriod, 0u);
    EXPECT_EQ(h.buffer->Params().maxPeriod, 96u);
}

TEST(StretchBufferTest, FallbackBufferWorksAtRateZero) {
    Harness h(ReceiverConfig(kDelay, kDelayMax), 0);
    Signal signal = Constant();
    EXPECT_TRUE(h.Push(signal, 16));
    // The fallback band of 64 to 128 has its middle at 96, so 80 samples of silence go before the
    // 16 pushed.
    EXPECT_EQ(h.buffer->GetLevel(), 96);
    bool got = false;
    h.Pull(16, &got);
    EXPECT_TRUE(got);
    EXPECT_EQ(h.buffer->GetLevel(), 80);
}

TEST(StretchBufferTest, FirstPushIsPrefilledToTheMiddleOfTheBand) {
    Harness h;
    Signal signal = Constant();
    EXPECT_TRUE(h.Push(signal, kFrame));
    EXPECT_EQ(h.buffer->GetLevel(), kMiddle);
    // 1080 - 48 = 1032 samples of silence come before the frame. The pull empties the buffer
    // exactly, which is not an underflow, so nothing is logged.
    const std::vector<float> out = h.Pull(kMiddle);
    for (size_t i = 0; i < out.size(); ++i) {
        ASSERT_EQ(out[i], i < 1032 ? 0.0f : 0.5f) << i;
    }
    EXPECT_EQ(h.buffer->GetLevel(), 0);
    EXPECT_TRUE(h.lines.empty());
}

// Before the first push an empty pull is normal: it returns false and zeros without a line or an
// event, the second time too.
TEST(StretchBufferTest, PullFromANewBufferGivesSilenceSilently) {
    Harness h;
    bool got = true;
    const std::vector<float> out = h.Pull(kFrame, &got);
    EXPECT_FALSE(got);
    EXPECT_EQ(out, std::vector<float>(kFrame, 0.0f));
    h.Pull(kFrame, &got);
    EXPECT_TRUE(h.lines.empty());
    EXPECT_TRUE(h.events.empty());
}

TEST(StretchBufferTest, UnderflowAndReturnAreLoggedOnce) {
    Harness h;
    Signal signal = Constant();
    h.Push(signal, kFrame);
    bool got = false;
    // Asks for 8 more than are waiting. The result is still true because some samples came, and
    // the missing tail is filled with zeros; false means there was nothing at all.
    std::vector<float> out = h.Pull(kMiddle + 8, &got);
    EXPECT_TRUE(got);
    EXPECT_EQ(out.back(), 0.0f);
    h.Pull(kFrame, &got);
    EXPECT_FALSE(got);
    h.Pull(kFrame, &got);
    h.Push(signal, kFrame);
    h.Pull(kFrame, &got);
    EXPECT_TRUE(got);
    h.Pull(kFrame);
    // Three pulls that fell short within one gap give one underflow line and one event. The return
    // has a line but no event.
    ASSERT_EQ(h.lines.size(), 2u);
    EXPECT_EQ(h.lines[0].text, L"StretchBuffer (Test): Underflow on pull");
    EXPECT_EQ(h.lines[1].text, L"StretchBuffer (Test): Returned to normal state after underflow");
    EXPECT_EQ(h.events, std::vector<int>{dsp::StretchUnderflow});
}

TEST(StretchBufferTest, EmptyNameLogsWithTheShortPrefix) {
    Harness h(ReceiverConfig(kDelay, kDelayMax), kRate, L"");
    Signal signal = Constant();
    h.Push(signal, kFrame);
    h.Pull(kMiddle);
    h.Pull(kFrame);
    ASSERT_EQ(h.lines.size(), 1u);
    EXPECT_EQ(h.lines[0].text, L"StretchBuffer: Underflow on pull");
}

TEST(StretchBufferTest, WithoutLoggingTheCallbackIsNeverCalled) {
    Harness h(ReceiverConfig(kDelay, kDelayMax), kRate, L"Test", false);
    Signal signal = Constant();
    h.Push(signal, kFrame);
    h.Pull(kMiddle);
    h.Pull(kFrame);
    h.Push(signal, 2400);
    EXPECT_TRUE(h.lines.empty());
    // Turning logging off stops the lines only; events still arrive. The last push is exactly as
    // long as the ring, so it overflows as soon as anything else is held.
    EXPECT_EQ(h.events, (std::vector<int>{dsp::StretchUnderflow, dsp::StretchOverflow}));
}

TEST(StretchBufferTest, OverflowTrimsToTheMiddleOfTheBand) {
    Harness h;
    Signal signal = Constant();
    h.Push(signal, kFrame);
    EXPECT_TRUE(h.Push(signal, 1080)); // fill exactly 2400
    EXPECT_EQ(h.buffer->GetLevel(), 2160);
    // The ring is full to the last sample, so one more frame overflows. False tells of lost
    // samples, not of a refused push: the frame is stored and the oldest samples go until 1080 are
    // waiting.
    EXPECT_FALSE(h.Push(signal, kFrame));
    EXPECT_EQ(h.buffer->GetLevel(), kMiddle);
    ASSERT_EQ(h.lines.size(), 1u);
    EXPECT_EQ(h.lines[0].text, L"StretchBuffer (Test): Overflow on push");
    EXPECT_EQ(h.events, std::vector<int>{dsp::StretchOverflow});
    // The newest samples are kept: the level's worth pulled now is the last ones pushed.
    const std::vector<float> out = h.Pull(kMiddle);
    // Dropping the newest samples instead would leave zeros of the prefill here.
    EXPECT_EQ(out, std::vector<float>(kMiddle, 0.5f));
}

TEST(StretchBufferTest, OverflowByALargePushKeepsThatPush) {
    Harness h;
    Signal signal = Constant();
    h.Push(signal, kFrame);
    h.Push(signal, 1000);
    EXPECT_FALSE(h.Push(signal, 2000));
    // The fill is now just the 2000 samples of this push, 240 of them counted as reserve, which
    // leaves 1760. The trim doesn't go down to 1080, as that would cut into the push that caused
    // it.
    EXPECT_EQ(h.buffer->GetLevel(), 2000 - static_cast<int64_t>(kReserve));
}

TEST(StretchBufferTest, PushLargerThanTheRingIsDroppedAndLeavesTheBufferAsItWas) {
    Harness h;
    Signal signal = Constant();
    h.Push(signal, kFrame);
    // One sample more than the whole ring. Unlike a smaller overflow, this push is dropped
    // entirely and what was waiting stays, though the overflow is logged all the same.
    EXPECT_FALSE(h.Push(signal, 2401));
    EXPECT_EQ(h.buffer->GetLevel(), kMiddle);
    EXPECT_EQ(h.Count(L"Overflow on push"), 1u);
    bool got = false;
    h.Pull(kFrame, &got);
    EXPECT_TRUE(got);
    EXPECT_EQ(h.buffer->GetLevel(), kMiddle - static_cast<int64_t>(kFrame));
}

TEST(StretchBufferTest, EmptyPushDoesNotPrefill) {
    Harness h;
    // Doesn't count as the first push: the level stays 0 instead of going to 1080.
    EXPECT_TRUE(h.buffer->Push(nullptr, 0));
    EXPECT_EQ(h.buffer->GetLevel(), 0);
}

TEST(StretchBufferTest, EmptyPullIsNoUnderflow) {
    Harness h;
    Signal signal = Constant();
    h.Push(signal, kFrame);
    h.Pull(kFrame);
    // The result tells whether samples are waiting even if none are asked for: true at level 1032,
    // false at 0 below.
    EXPECT_TRUE(h.buffer->Pull(nullptr, 0));
    h.Pull(kMiddle - kFrame);
    EXPECT_FALSE(h.buffer->Pull(nullptr, 0));
    EXPECT_TRUE(h.lines.empty());
}

TEST(StretchBufferTest, SteadyStreamInTheBandIsNeverCorrected) {
    Harness h;
    Signal signal = Sine(0.5f);
    h.Push(signal, kFrame);
    // The level swings between 1080 and 1128 for four windows, inside the band, so no window end
    // calls for a correction.
    h.RunUntilPushed(signal, 4 * kWindow);
    EXPECT_EQ(h.buffer->GetLevel(), kMiddle);
    EXPECT_TRUE(h.lines.empty());
    EXPECT_TRUE(h.events.empty());
}

TEST(StretchBufferTest, HighLevelDeletesSilenceAtTheEndOfTheWindow) {
    Harness h;
    Signal signal = Silence();
    // Each push peaks at 1560, above the maximum of 1440. With 480 samples pushed here, 990 more
    // frames reach the end of the window at exactly 48000.
    h.StartAtLevel(signal, 1512);
    const Harness::Line* found = h.RunUntilLine(signal, L"Found", 2 * kWindow);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->pushed, kWindow);
    // 1560 waiting after the push: fill 1800, so the first unplayed sample is stream sample 46440.
    EXPECT_EQ(found->text, L"StretchBuffer (Test): Found silence to delete, pos=240, len=60, stage=1, "
                           L"position=46440");
    // The cut has the middle length of the period range, (24 + 96) / 2 = 60.
    EXPECT_EQ(h.buffer->GetLevel(), 1560 - 60);
    EXPECT_EQ(h.events, std::vector<int>{dsp::StretchDeleted});
}

TEST(StretchBufferTest, LowLevelDuplicatesSilenceAtTheEndOfTheWindow) {
    Harness h;
    Signal signal = Silence();
    // Peaks at 428 after each push, below the minimum of 720.
    h.StartAtLevel(signal, 380);
    // The first window saw the prefilled level of 1080, in the band; the second one decides.
    const Harness::Line* found = h.RunUntilLine(signal, L"Found", 3 * kWindow);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->pushed, 2 * kWindow);
    // All of the 668 held samples are silent: the last 96 of them are repeated.
    EXPECT_EQ(found->text, L"StretchBuffer (Test): Found silence to duplicate, pos=572, len=96, stage=1, "
                           L"position=95904");
    // A duplication of silence goes up to the longest period, 96, where a deletion stops at 60.
    // The logged position follows from 96000 pushed - 668 held + 572 = 95904.
    EXPECT_EQ(h.buffer->GetLevel(), 428 + 96);
    EXPECT_EQ(h.events, std::vector<int>{dsp::StretchDuplicated});
}

struct StageCase {
    const char* what;
    Signal signal;
    int64_t level;
    uint64_t windowEnd; // the first window whose peak lies outside the band
    uint64_t after;     // samples pushed after it ended // samples pushed after the window ended
    // A part that the logged line must contain; for found periods it ends before the position.
    std::wstring line;
    int64_t change;
};

// Without silence, a pending correction waits for its stage: a quiet period from 330 ms on, any period from
// 660 ms, and a forced cut at the start from 1000 ms.
TEST(StretchBufferTest, CorrectionStagesWithoutSilence) {
    // At amplitude 0.05 the samples near zero come singly, so no silent run of 24 forms, yet the
    // peak is below 0.1 and the first bound of 15840 is enough. At 0.5 the peak is too high and
    // the search waits for 31680.
    const StageCase cases[] = {
        {"quiet period deleted", Sine(0.05f), 1512, kWindow, 15840, L"Found period to delete, pos=", -48},
        {"loud period deleted", Sine(0.5f), 1512, kWindow, 31680, L"Found period to delete, pos=", -48},
        {"forced deletion", Constant(), 1512, kWindow, 48000,
         L"Couldn't find period to delete, picking one from start with len=60", -60},
        {"quiet period duplicated", Sine(0.05f), 380, 2 * kWindow, 15840, L"Found period to duplicate, pos=",
         48},
        {"loud period duplicated", Sine(0.5f), 380, 2 * kWindow, 31680, L"Found period to duplicate, pos=",
         48},
        {"forced duplication", Constant(), 380, 2 * kWindow, 48000,
         L"Couldn't find period to duplicate, picking one from start with len=60", 60},
    };
    for (const StageCase& c : cases) {
        Harness h;
        Signal signal = c.signal;
        h.StartAtLevel(signal, c.level);
        h.RunUntilPushed(signal, c.windowEnd - kFrame);
        // Adds the frame that RunUntilLine will have pushed but not yet pulled, so the difference
        // below holds the correction alone: 1560 before and 1512 after a deleted period of 48.
        const int64_t before = h.buffer->GetLevel() + static_cast<int64_t>(kFrame);
        // Matches the prefix of any line, so a correction that is too early or of the wrong kind
        // is caught too.
        const Harness::Line* line = h.RunUntilLine(signal, L"StretchBuffer", 4 * kWindow);
        ASSERT_NE(line, nullptr) << c.what;
        EXPECT_EQ(line->pushed, c.windowEnd + c.after) << c.what;
        EXPECT_NE(line->text.find(c.line), std::wstring::npos) << c.what;
        EXPECT_EQ(h.lines.size(), 1u) << c.what;
        EXPECT_EQ(h.buffer->GetLevel() - before, c.change) << c.what;
    }
}

TEST(StretchBufferTest, FoundPeriodLineGivesItsStageAndStreamPosition) {
    Harness h;
    Signal signal = Sine(0.05f);
    h.StartAtLevel(signal, 1512);
    const Harness::Line* line = h.RunUntilLine(signal, L"Found", 3 * kWindow);
    // The position is 63840 - 1800 + 241 = 62281. That is 1297 periods and 25 samples into the
    // signal, just past the half period, where the sine turns negative.
    ASSERT_NE(line, nullptr);
    // The first rising crossing after the 240 played samples is one sample into a period (fill 1800, 63840
    // pushed).
    EXPECT_EQ(line->text, L"StretchBuffer (Test): Found period to delete, pos=241, len=48, stage=2, "
                          L"position=62281");
}

TEST(StretchBufferTest, OneSpikeIsJudgedOnlyAtTheEndOfTheWindow) {
    Harness h;
    Signal signal = Silence();
    h.StartAtLevel(signal, kMiddle);
    h.RunUntilPushed(signal, kWindow / 2);
    // Lifts the level to 1480, above 1440, for this one push; it is back at 1080 before the next
    // frame. A window is judged by its highest level, so this is enough for one deletion.
    h.Push(signal, 400);
    h.Pull(400);
    const Harness::Line* found = h.RunUntilLine(signal, L"Found", 2 * kWindow);
    ASSERT_NE(found, nullptr);
    EXPECT_NE(found->text.find(L"silence to delete"), std::wstring::npos);
    // After the odd push of 400 the totals are no longer multiples of 48, so the window's end is
    // passed at 48016.
    EXPECT_GE(found->pushed, kWindow);
    EXPECT_LT(found->pushed, kWindow + kFrame);
    // The next window lies in the band: nothing more.
    h.RunUntilPushed(signal, 3 * kWindow);
    EXPECT_EQ(h.Count(L"Found"), 1u);
}

TEST(StretchBufferTest, AdaptOnPullCorrectsOnPulls) {
    Harness h(ReceiverConfig(kDelay, kDelayMax, true));
    Signal signal = Silence();
    h.StartAtLevel(signal, 1512);
    h.RunUntilPushed(signal, 2 * kWindow);
    const Harness::Line* found = h.Find(L"Found silence to delete");
    // StartAtLevel pushed 480 samples without a pull, so a window counted in pushes would have
    // ended with fewer than 48000 pulled.
    ASSERT_NE(found, nullptr);
    // The window counts pulled samples only.
    EXPECT_EQ(found->pulled, kWindow);
}

TEST(StretchBufferTest, AdaptOnPullRestartsTheWindowWhenEmpty) {
    Harness h(ReceiverConfig(kDelay, kDelayMax, true));
    Signal signal = Silence();
    h.StartAtLevel(signal, 1512);
    // Ends at 46032 pulled. If the window went on, its high level would be judged some 2000
    // samples later.
    while (h.pulled < kWindow - 2000) {
        h.Push(signal, kFrame);
        h.Pull(kFrame);
    }
    h.Pull(1512);
    h.Pull(kFrame); // empty: measuring starts over
    h.Push(signal, kFrame);
    // 998 frames, or 47904 pulled samples: just short of a new window, so a correction here could
    // only come from the old one.
    h.RunUntilPushed(signal, h.pushed + kWindow - 100);
    EXPECT_EQ(h.Count(L"Found"), 0u);
}

TEST(StretchBufferTest, DuplicationNeverGrowsTheRing) {
    Harness h;
    Signal signal = Constant();
    // Window 1 holds the prefilled level, window 2 is low; the duplication is forced a window later.
    h.StartAtLevel(signal, 10);
    // Stops one frame before 144000, where the correction called for by the second window is
    // forced. The level is then 10.
    h.RunUntilPushed(signal, 3 * kWindow - kFrame);
    ASSERT_EQ(h.Count(L"StretchBuffer"), 0u);
    EXPECT_TRUE(h.Push(signal, 2140)); // fill 2390: the forced duplication of 60 does not fit
    EXPECT_EQ(h.buffer->RingSizeForTest(), 2400u);
    // 2390 + 60 would pass 2400, so nothing is inserted, not even a part. No event is raised and
    // the correction stays pending.
    EXPECT_EQ(h.buffer->GetLevel(), 2150);
    EXPECT_EQ(h.Count(L"Error duplicating interval, requested=60, got=0"), 1u);
    // The next push overflows to the middle of the band and the duplication then fits.
    EXPECT_FALSE(h.Push(signal, kFrame));
    // The trim has to come first: it lowers the level to 1080, and only then is there room for the
    // 60. The events keep the same order.
    EXPECT_EQ(h.buffer->GetLevel(), kMiddle + 60);
    EXPECT_EQ(h.events, (std::vector<int>{dsp::StretchOverflow, dsp::StretchDuplicated}));
}

TEST(StretchBufferTest, PushAndPullOnTwoThreads) {
    // Both threads call the buffer directly instead of through the methods of Harness, whose
    // totals are plain integers.
    Harness h(ReceiverConfig(kDelay, kDelayMax), kRate, L"Test", false);
    constexpr int kFrames = 20000;
    std::atomic<bool> pushing{true};
    std::thread pusher([&] {
        Signal signal = Sine(0.5f);
        for (int i = 0; i < kFrames; ++i) {
            const std::vector<float> samples = signal.Next(kFrame);
            h.buffer->Push(samples.data(), kFrame);
        }
        pushing = false;
    });
    std::vector<float> out(kFrame);
    int pulls = 0;
    // Goes on until the pusher is done and 20000 pulls are made, so pulls overlap pushes and may
    // also find the buffer empty. The level must stay between 0 and the capacity of 2160
    // throughout.
    while (pushing || pulls < kFrames) {
        h.buffer->Pull(out.data(), kFrame);
        const int64_t level = h.buffer->GetLevel();
        ASSERT_GE(level, 0);
        ASSERT_LE(level, 2160);
        ++pulls;
    }
    pusher.join();
}

} // namespace
