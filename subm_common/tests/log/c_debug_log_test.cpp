/*
 * These tests drive the debug log through its public calls and watch the finished lines at a
 * listener. A write only queues a line and a writer delivers it later, so a test flushes, or
 * destroys the log, before it relies on what has arrived. Time for the rate limit comes from a
 * counter that the tests advance by hand, which makes the windows exact. The last test writes to a
 * real folder and blocks the work-item thread to prove that destruction waits for clean-up queued
 * there.
 */
#include "log/c_debug_log.h"

#include "os/work_item.h"
#include "support/file_text.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"
#include "text/utf8.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>

namespace {

constexpr uint64_t kTicksPerSecond = 1'000'000'000;

// With both prefixes off, a line is just its text and CR LF, so tests can compare it whole. A
// limit of 0 means no limit.
CDebugLog::Options BareOptions(int32_t entriesPerMinute) {
    CDebugLog::Options o;
    o.logFolderPath = L"/nonexistent";
    o.debugLogName = L"test";
    o.timeLogging = false;
    o.threadIdLogging = false;
    o.entriesPerMinute = entriesPerMinute;
    o.writeToDisk = false;
    return o;
}

class DebugLogTest : public testing::Test {
protected:
    // The clock stands still until a test adds to it. It is atomic because the log may read it
    // from another thread than the one that advances it.
    std::atomic<uint64_t> ticks{1000 * kTicksPerSecond};
    CDebugLog::TickSource Clock() {
        // The returned function holds a pointer to the fixture, so a log must not outlive it; each
        // test keeps its log in a local variable.
        return [this] { return ticks.load(); };
    }
};

TEST_F(DebugLogTest, BareLineIsTextAndCrLf) {
    auto log = CDebugLog::Create(BareOptions(0), Clock());
    test::LogCapture capture(log);
    log->Write(L"hello");
    // The two bytes D0 96 are UTF-8 for U+0416; narrow text is converted on its way into the log.
    log->Write(std::string("\xD0\x96"));
    log->Flush();
    EXPECT_EQ(capture.Lines(), (std::vector<std::wstring>{L"hello\r\n", L"\u0416\r\n"}));
}

TEST_F(DebugLogTest, TrailingNulsDroppedAndEmptyTextsSkipped) {
    auto log = CDebugLog::Create(BareOptions(0), Clock());
    test::LogCapture capture(log);
    // The length of 5 counts the two NULs, and only "abc" is left after trimming. The next call
    // trims to nothing, so it yields no line at all, not even a bare CR LF.
    log->Write(L"abc\0\0", 5);
    log->Write(L"\0\0", 2);
    log->Write(L"", 0);
    log->Write("\xC3"); // invalid UTF-8 becomes empty
    log->Flush();
    EXPECT_EQ(capture.Lines(), std::vector<std::wstring>{L"abc\r\n"});
}

TEST_F(DebugLogTest, PrefixesHaveFixedWidths) {
    CDebugLog::Options o = BareOptions(0);
    o.timeLogging = true;
    o.threadIdLogging = true;
    auto log = CDebugLog::Create(o, Clock());
    test::LogCapture capture(log);
    log->Write(L"x");
    log->Flush();
    const auto lines = capture.Lines();
    ASSERT_EQ(lines.size(), 1u);
    const std::wstring& l = lines[0];
    // YYYY/MM/DD HH:MM:SS.mmm @ 0000ABCD @ x\r\n
    ASSERT_EQ(l.size(), 23u + 3 + 8 + 3 + 1 + 2);
    EXPECT_EQ(l[4], L'/');
    EXPECT_EQ(l[10], L' ');
    EXPECT_EQ(l[19], L'.');
    EXPECT_EQ(l.substr(23, 3), L" @ ");
    EXPECT_EQ(l.substr(34, 3), L" @ ");
    for (size_t i = 26; i < 34; ++i)
        EXPECT_TRUE(iswxdigit(l[i]) && !iswlower(l[i])) << i;
}

TEST_F(DebugLogTest, RateLimitSuspendsAndResumesAfterWindow) {
    auto log = CDebugLog::Create(BareOptions(3), Clock());
    test::LogCapture capture(log);
    for (int i = 1; i <= 5; ++i)
        log->Write(L"line" + std::to_wstring(i));
    ticks += 61 * kTicksPerSecond;
    log->Write(L"first-after-window"); // dropped, but counted in the new window
    log->Write(L"second-after-window");
    log->Flush();
    EXPECT_EQ(capture.Lines(), (std::vector<std::wstring>{
                                   L"line1\r\n", L"line2\r\n", L"line3\r\n",
                                   L"*** Log writing process suspended, too many messages per minute ***\r\n",
                                   L"second-after-window\r\n"}));
}

TEST_F(DebugLogTest, DefaultLimitQueuesTenThousandth) {
    auto log = CDebugLog::Create(BareOptions(10000), Clock());
    test::LogCapture capture(log);
    for (int i = 1; i <= 10005; ++i)
        log->Write(L"n");
    log->Flush();
    const auto lines = capture.Lines();
    // Of 10005 writes, 10000 pass and the last five leave one notice. Index 9999 is therefore the
    // last ordinary line, which shows that the limit itself is still allowed.
    ASSERT_EQ(lines.size(), 10001u);
    EXPECT_EQ(lines[9999], L"n\r\n");
    EXPECT_EQ(lines[10000].find(L"*** Log writing process suspended"), 0u);
}

TEST_F(DebugLogTest, NoLimitNeverSuspends) {
    auto log = CDebugLog::Create(BareOptions(0), Clock());
    test::LogCapture capture(log);
    // The clock does not move, so all 20000 writes fall into the same instant and any limit in
    // force would show.
    for (int i = 0; i < 20000; ++i)
        log->Write(L"n");
    EXPECT_EQ(capture.Count(L"n\r\n"), 20000u);
    EXPECT_EQ(capture.Count(L"suspended"), 0u);
}

TEST_F(DebugLogTest, SetEntriesPerMinuteRestartsWindow) {
    auto log = CDebugLog::Create(BareOptions(2), Clock());
    test::LogCapture capture(log);
    log->Write(L"a");
    log->Write(L"b");
    log->Write(L"dropped");
    // Time has not advanced, so "c" can get through only because this call started a new count.
    EXPECT_EQ(log->SetEntriesPerMinute(2), 2u);
    log->Write(L"c");
    EXPECT_EQ(capture.Count(L"dropped"), 0u);
    EXPECT_EQ(capture.Count(L"c\r\n"), 1u);
}

TEST_F(DebugLogTest, StreamQueryReportsOncePerId) {
    auto log = CDebugLog::Create(BareOptions(0), Clock());
    test::LogCapture capture(log);
    // The return value is the previous state: false here, and true when the stream is switched off
    // below.
    EXPECT_FALSE(log->SetStreamEnabled(L"NetManager", true));
    EXPECT_TRUE(log->IsStreamEnabled(L"NetManager"));
    EXPECT_TRUE(log->IsStreamEnabled(L"NetManager"));
    EXPECT_FALSE(log->IsStreamEnabled(L"Unknown"));
    EXPECT_FALSE(log->IsStreamEnabled(L"Unknown"));
    EXPECT_TRUE(log->SetStreamEnabled(L"NetManager", false));
    // Repeated queries of an id add no further line, and the one for NetManager still shows the
    // state from before it was switched off.
    EXPECT_EQ(capture.Count(L"Initialized log id: NetManager, enabled: true\r\n"), 1u);
    EXPECT_EQ(capture.Count(L"Initialized log id: Unknown, enabled: false\r\n"), 1u);
}

// It has no lock, so its lines may be read only after the log is gone and no writer can still call
// it.
struct Collector final : ILogListener {
    std::vector<std::wstring> lines;
    void OnLogLine(const std::wstring& line) override { lines.push_back(line); }
};

TEST_F(DebugLogTest, LinesQueuedBeforeDestructionAreDelivered) {
    // Declared outside the log's scope because the log keeps a plain pointer to it and still
    // delivers lines while being destroyed.
    Collector collector;
    {
        auto log = CDebugLog::Create(BareOptions(0), Clock());
        log->SetListener(&collector);
        for (int i = 0; i < 1000; ++i)
            log->Write(L"q");
    } // destruction waits until the writer has emptied the queue
    EXPECT_EQ(collector.lines.size(), 1000u);
}

TEST_F(DebugLogTest, ReplacedListenerGetsNoMoreLines) {
    auto log = CDebugLog::Create(BareOptions(0), Clock());
    test::LogCapture first(log);
    log->Write(L"one");
    // Without this flush, "one" could still be queued when the listener changes and would then
    // reach the second capture.
    log->Flush();
    test::LogCapture second(log);
    log->Write(L"two");
    log->Flush();
    EXPECT_EQ(first.Lines(), std::vector<std::wstring>{L"one\r\n"});
    EXPECT_EQ(second.Lines(), std::vector<std::wstring>{L"two\r\n"});
}

TEST_F(DebugLogTest, WriteIdAndLogAtLevel) {
    auto log = CDebugLog::Create(BareOptions(0), Clock());
    test::LogCapture capture(log);
    log->WriteId(L"a", L"b", L"c");
    // With these options level 2 is written and level 3 is left out. A null log is accepted and
    // the message is dropped.
    LogAtLevel(log, 2, L"level2");
    LogAtLevel(log, 3, L"level3");
    LogAtLevel(nullptr, 0, L"nolog");
    EXPECT_EQ(capture.Count(L"ID=a SUB_ID=b MSG=c\r\n"), 1u);
    EXPECT_EQ(capture.Count(L"level2"), 1u);
    EXPECT_EQ(capture.Count(L"level3"), 0u);
}

TEST_F(DebugLogTest, ConcurrentWritersLoseNothing) {
    auto log = CDebugLog::Create(BareOptions(0), Clock());
    test::LogCapture capture(log);
    std::vector<std::thread> writers;
    for (int t = 0; t < 8; ++t)
        writers.emplace_back([&] {
            for (int i = 0; i < 500; ++i)
                log->Write(L"w");
        });
    for (auto& w : writers)
        w.join();
    // Eight threads with 500 writes each make 4000. They are joined first, so nothing is still
    // being written when the lines are counted.
    EXPECT_EQ(capture.Count(L"w\r\n"), 4000u);
}

} // namespace

namespace {

// Holds the work-item thread until opened.
struct WorkGate {
    std::mutex m;
    std::condition_variable cv;
    bool open = false;
    bool entered = false;
    // Runs on the work-item thread and reports its arrival through entered. Waiting releases the
    // mutex, so the test can lock it to set open, and the condition also covers spurious wake-ups.
    // The gate must stay alive until this returns.
    static void Run(void* context) {
        auto* g = static_cast<WorkGate*>(context);
        std::unique_lock lock(g->m);
        g->entered = true;
        g->cv.notify_all();
        g->cv.wait(lock, [g] { return g->open; });
    }
};

// True once pred holds; false when the deadline passes first.
bool WaitUntil(const std::function<bool()>& pred, std::chrono::milliseconds deadline) {
    const auto end = std::chrono::steady_clock::now() + deadline;
    while (!pred()) {
        if (std::chrono::steady_clock::now() >= end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

TEST_F(DebugLogTest, DestructionWaitsForQueuedCleanup) {
    // Time the destructor is given to (wrongly) finish while its clean-up is still queued.
    constexpr auto kStillWaiting = std::chrono::milliseconds(200);
    constexpr char kEndLine[] = "<<< END LOG >>>-------------------------\r\n";
    test::TempDir folder;
    WorkGate gate;
    // The gate has to be queued before the log exists, so that the log's clean-up lands behind it.
    ASSERT_TRUE(os::QueueWorkItem(&WorkGate::Run, &gate));
    {
        std::unique_lock lock(gate.m);
        // Going on only after the gate has been entered makes sure that the work-item thread is
        // really held.
        gate.cv.wait(lock, [&] { return gate.entered; });
    }
    CDebugLog::Options o = BareOptions(0);
    o.logFolderPath = folder.WPath();
    o.writeToDisk = true;
    auto log = CDebugLog::Create(o, Clock());
    log->Write(L"started");
    log->Flush(); // the writer has started and queued its clean-up behind the gate
    // The path is read now because the log is gone once the other thread resets it.
    const std::string path = cmn::ToUtf8(log->GetCurrentPath());
    std::atomic<bool> destroyed{false};
    // Destruction blocks until the gate opens, and only this test opens it, so the reset needs its
    // own thread; done here it would wait forever.
    std::thread destroyer([&] {
        log.reset();
        destroyed = true;
    });
    // The end line is the writer's last act; from then on only the queued clean-up holds the destructor.
    EXPECT_TRUE(WaitUntil([&] { return test::ReadFileText(path).value_or("").ends_with(kEndLine); },
                          std::chrono::seconds(20)));
    // This wait is expected to time out, so a passing run spends the full 200 ms here. It must not
    // be an ASSERT: leaving early would destroy a thread that is still joinable, which ends the
    // process, and the gate would stay closed.
    EXPECT_FALSE(WaitUntil([&] { return destroyed.load(); }, kStillWaiting));
    {
        std::lock_guard lock(gate.m);
        gate.open = true;
    }
    gate.cv.notify_all();
    // Joined before the gate and the folder go out of scope, as the writer and the queued work may
    // use them until then.
    destroyer.join();
    EXPECT_TRUE(destroyed.load());
}

} // namespace
