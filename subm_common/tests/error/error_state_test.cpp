/*
 * Drives one ErrorState from first failure through repeats to recovery on a clock the test moves
 * by hand. Each ErrInfo goes in, and the test reads back from it whether that failure was marked
 * checked and what text was added; the recovery message is looked for in the captured log instead.
 */
#include "error/error_state.h"

#include "support/log_capture.h"

#include <gtest/gtest.h>

namespace {

ErrInfo Failure() {
    return ERR_INFO("Test::Send").SetErrStr(L"send failed");
}

class ErrorStateTest : public testing::Test {
protected:
    // Integer division drops the seconds: 1'700'000'000 becomes 1'699'999'980, a whole minute, so
    // adding 60 later lands on the next one.
    int64_t now = 1'700'000'000 / 60 * 60;
    ErrorState state{L"UdpSock::Send", [this] { return now; }};
    test::LogCapture capture;
};

TEST_F(ErrorStateTest, ReportsStartRepeatsPerMinuteAndRecovery) {
    ErrInfo first = Failure();
    state.SetState(first);
    EXPECT_FALSE(first.IsChecked());
    EXPECT_EQ(first.GetErrStr(), L"send failed\r\nErrState: Ok->Error, Info='UdpSock::Send', ErrCount = 1");
    first.SetChecked();

    for (int i = 0; i < 10; ++i) {
        ErrInfo again = Failure();
        state.SetState(again);
        EXPECT_TRUE(again.IsChecked());
    }

    now += 60;
    ErrInfo later = Failure();
    state.SetState(later);
    EXPECT_FALSE(later.IsChecked());
    // 12 is the first failure, the ten silenced repeats and this one.
    EXPECT_EQ(later.GetErrStr(),
              L"send failed\r\nErrState: Error->Error, Info='UdpSock::Send', ErrCount = 12");
    later.SetChecked();

    ErrInfo ok = ERR_INFO("Test::Send");
    ErrInfo& returned = state.SetState(ok);
    EXPECT_EQ(&returned, &ok);
    EXPECT_TRUE(ok.IsOk());
    EXPECT_EQ(state.GetErrorCount(), 0u);
    EXPECT_EQ(capture.Count(L"ErrState: Error->OK, Info='UdpSock::Send', ErrCount = 12"), 1u);
}

TEST_F(ErrorStateTest, SuccessWhileOkSaysNothing) {
    ErrInfo ok = ERR_INFO("Test::Send");
    state.SetState(ok);
    EXPECT_EQ(capture.Count(L"ErrState"), 0u);
}

} // namespace
