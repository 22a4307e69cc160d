#include "env/environment.h"

#include "log/debug_log.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace {

TEST(Environment, ConcurrentFirstCallsMakeOneEnvironmentAndLog) {
    std::vector<IEnvironment*> seen(8);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&seen, i] { seen[i] = GetEnvironment(); });
    for (auto& t : threads)
        t.join();
    for (IEnvironment* e : seen)
        EXPECT_EQ(e, seen[0]);
    EXPECT_EQ(seen[0]->GetLog(), GetEnvironment()->GetLog());
}

TEST(Environment, HoldersComeAndGoEnvironmentStays) {
    IEnvironment* first = GetEnvironment();
    { EnvironmentHolder a, b; }
    EXPECT_EQ(GetEnvironment(), first);
    EXPECT_NE(first->GetLog(), nullptr);
}

// Copies every line to stderr, where the death test reads it, as slowly as a busy disk would.
struct SlowStderrListener final : ILogListener {
    void OnLogLine(const std::wstring& line) override {
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        std::fprintf(stderr, "%ls", line.c_str());
    }
};

TEST(EnvironmentDeathTest, QueuedLinesAreWrittenAtExit) {
    EXPECT_EXIT(
        {
            static SlowStderrListener listener;
            auto log = GetEnvironment()->GetLog();
            log->SetListener(&listener);
            for (int i = 0; i < 200; ++i)
                log->Write(L"filler");
            log->Write(L"last-line-before-exit");
            std::exit(0);
        },
        testing::ExitedWithCode(0), "last-line-before-exit");
}

// Ends the process from the log's writer thread, as a listener callback may.
struct ExitingListener final : ILogListener {
    void OnLogLine(const std::wstring& line) override {
        if (line.find(L"exit-now") != std::wstring::npos)
            std::exit(0);
    }
};

TEST(EnvironmentDeathTest, ExitOnWriterThreadDoesNotWaitForItself) {
    const std::string style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe"); // a fresh child, whose default log has its writer
    constexpr auto kDeadline = std::chrono::seconds(10);
    constexpr int kHungExitCode = 3;
    EXPECT_EXIT(
        {
            static ExitingListener listener;
            auto log = GetEnvironment()->GetLog();
            log->SetListener(&listener);
            log->Write(L"exit-now");
            // The writer thread ends the process; reaching the deadline means its exit hung.
            std::this_thread::sleep_for(kDeadline);
            std::_Exit(kHungExitCode);
        },
        testing::ExitedWithCode(0), "");
    GTEST_FLAG_SET(death_test_style, style);
}

} // namespace
