/*
 * Checks that Wait returns the number of a termination signal, whether it arrives during the wait
 * or before it. Install must come first, since the default action of both signals ends the
 * process.
 */
#include "platform/termination_signals.h"

#include <csignal>
#include <gtest/gtest.h>
#include <thread>

namespace {

TEST(TerminationSignals, TermFromAnotherThreadEndsTheWait) {
    ASSERT_TRUE(os::TerminationSignals::Install());
    EXPECT_GE(os::TerminationSignals::Descriptor(), 0);
    std::thread sender([] { kill(getpid(), SIGTERM); });
    EXPECT_EQ(os::TerminationSignals::Wait(), SIGTERM);
    sender.join();
}

TEST(TerminationSignals, SignalBeforeWaitIsKept) {
    ASSERT_TRUE(os::TerminationSignals::Install());
    raise(SIGINT);
    EXPECT_EQ(os::TerminationSignals::Wait(), SIGINT);
}

} // namespace
