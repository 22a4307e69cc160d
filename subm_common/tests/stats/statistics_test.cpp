/*
 * Checks two collectors that write their summaries to a debug log: one for the steps between marks
 * and one for a bucketed distribution. A log without time, thread id or disk output is captured in
 * memory, so whole lines can be compared. The histogram tests also move a hand-set clock to
 * trigger the report at the end of a period.
 */
#include "log/c_debug_log.h"
#include "stats/histogram_statistics.h"
#include "stats/step_statistics.h"
#include "support/log_capture.h"

#include <gtest/gtest.h>

namespace {

std::shared_ptr<CDebugLog> BareLog() {
    CDebugLog::Options o;
    o.timeLogging = false;
    o.threadIdLogging = false;
    o.writeToDisk = false;
    o.loggingLevel = 3;
    o.entriesPerMinute = 0;
    return CDebugLog::Create(o);
}

TEST(StepStatistics, ReportsStepsAndStartsAgain) {
    auto log = BareLog();
    test::LogCapture capture(log);
    StepStatistics s(L"Rtp.Sender", log);
    s.Step(10);
    s.Step(30);
    s.Step(35);
    s.Report();
    s.Report(); // nothing counted since
    s.SetDivisor(2);
    s.Step(45);
    s.Report();
    log->Flush();
    // Marks 10, 30 and 35 give steps of 20 and 5, whose average of 12.5 is truncated to 12.
    // Reporting clears the counts but keeps the last mark, so 45 gives (45 - 35) / 2 = 5.
    EXPECT_EQ(capture.Lines(), (std::vector<std::wstring>{L"Rtp.Sender: steps=2 max=20 avg=12 min=5\r\n",
                                                          L"Rtp.Sender: steps=1 max=5 avg=5 min=5\r\n"}));
}

TEST(StepStatistics, FirstMarkOnlySetsLast) {
    auto log = BareLog();
    test::LogCapture capture(log);
    StepStatistics s(L"S", log);
    s.Step(100);
    s.Report();
    EXPECT_EQ(capture.Count(L"steps"), 0u);
}

class HistogramTest : public testing::Test {
protected:
    // Rounded down to a full minute, so adding 60 seconds lands exactly on the next one.
    int64_t now = 1'700'000'000 / 60 * 60;
    // The order of these members matters: capture and h are initialized from log, and h's clock
    // reads now.
    std::shared_ptr<CDebugLog> log = BareLog();
    test::LogCapture capture{log};
    HistogramStatistics h{L"Clock", log, [this] { return now; }};
};

TEST_F(HistogramTest, OutOfRangeSamplesLandInOuterBuckets) {
    h.Setup(0, 1, 1000, 1000, 0, 50);
    h.Measure(-3); // from no mark: -3 - 0
    h.Measure(80);
    h.Report();
    EXPECT_EQ(h.SampleCount(), 2u);
    // Samples outside 0 to 50 count as -1 and 51, so the mean is (-1 + 51) / 2 = 25 and both
    // deviations are 26. Min and Max in the log line keep the real -3 and 80.
    EXPECT_DOUBLE_EQ(h.Mean(), 25.0); // buckets -1 and 51
    EXPECT_DOUBLE_EQ(h.StdDeviation(), 26.0);
    EXPECT_DOUBLE_EQ(h.MeanAbsDeviation(), 26.0);
    const auto lines = capture.Lines();
    ASSERT_EQ(capture.Count(L"STATISTICS: Clock: N=2, E=25, J=26, S=26, Min=-3, Max=80("), 1u);
    EXPECT_EQ(capture.Count(L"), Unit=1/1000\r\n"), 1u);
}

TEST_F(HistogramTest, MarksMeasureIntervalsInScaledUnits) {
    h.Setup(1, 1, 1'000'000'000, 1000, 0, 50); // nanosecond ticks, milliseconds
    h.Mark(5'000'000'000);
    // At 1,000,000 ticks to the millisecond, the gaps between the marks are 1 and 2, with a mean
    // of 1.5.
    h.Mark(5'001'000'000);
    h.Mark(5'003'000'000);
    h.Report();
    EXPECT_EQ(h.SampleCount(), 2u);
    EXPECT_DOUBLE_EQ(h.Mean(), 1.5);
    EXPECT_EQ(capture.Count(L"STATISTICS: Clock: N=2, E=1.5, Min=1, Max=2("), 1u);
}

TEST_F(HistogramTest, NewPeriodReportsAndResets) {
    h.Setup(0, 1, 1, 1, 0, 10);
    h.Measure(3); // first check only starts the period
    now += 60;
    h.Measure(4); // counted, then the period's report and a reset
    // The sample that notices the new period belongs to the old one: the report says N=2 and the
    // count then starts from zero.
    EXPECT_EQ(h.SampleCount(), 0u);
    EXPECT_EQ(capture.Count(L"N=2"), 1u);
}

TEST_F(HistogramTest, QuietBelowLevelThree) {
    h.Setup(0, 1, 1, 1, 0, 10);
    log->SetLoggingLevel(2);
    h.Measure(3);
    h.Report();
    EXPECT_EQ(capture.Count(L"STATISTICS"), 0u);
}

} // namespace
