/*
 * Runs a CDebugLog against a temporary folder and checks what it leaves there: settings read or
 * written at start, segment text, rotation, and clean-up by total size and by age. The fixture
 * derives the settings path and the log folder from one name, so a test plants settings and old
 * segments first and then creates the log, which reads them. Lines pass through a writer, so tests
 * flush or wait before they look at files or captured lines, and destroy the log where they need
 * its end line. Clean-up tests wait for a clean-up to finish before they list the folder.
 */
#include "cmn/date_time.h"
#include "log/c_debug_log.h"
#include "log/log_settings.h"
#include "support/file_text.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"
#include "text/utf8.h"

#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>
#include <regex>

namespace {

namespace stdfs = std::filesystem;
using namespace std::chrono_literals;

// A program folder with its settings file, and the log folder inside the same test folder.
class LogFilesTest : public testing::Test {
protected:
    std::string SettingsPath() const { return dir.File(cmn::ToUtf8(name) + ".log_settings.json"); }
    std::string LogFolder() const { return dir.File(cmn::ToUtf8(name) + ".logs"); }
    // The argument is a bare list of JSON members, not an object, and must not be empty, because a
    // comma is written before it. The folder path goes in unescaped, so it must hold no quotes or
    // backslashes. A failed write ends this helper but not the test that called it.
    void WriteSettings(const std::string& members) {
        ASSERT_TRUE(test::WriteFileText(SettingsPath(),
                                        "{\"LogFolderPath\":\"" + dir.Path() + "\"," + members + "}"));
    }
    std::shared_ptr<CDebugLog> Make() { return CDebugLog::CreateFromSettingsFile(dir.WPath(), name); }
    // With capture listening from the log's first line on, so that lines of its set-up are seen.
    std::shared_ptr<CDebugLog> MakeListened(test::LogCapture& capture) {
        auto log = CDebugLog::CreateFromSettingsFile(dir.WPath(), name, {}, &capture);
        capture.Attach(log);
        return log;
    }
    std::vector<std::string> LogFiles() const {
        std::vector<std::string> names;
        std::error_code ec;
        // With an error code, a folder that does not exist gives an empty list instead of an
        // exception, so the test with WriteToDisk off passes whether or not the folder was made.
        for (const auto& e : stdfs::directory_iterator(LogFolder(), ec))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    // Makes the log with quick clean-ups and waits until a clean-up has run over the folder.
    std::shared_ptr<CDebugLog> MakeAndClean() {
        // Settings and old segments must be on disk by now, since the first clean-up can run as
        // soon as the writer starts.
        auto log = Make();
        log->SetCleanupPauseForTest(0);
        log->Flush(); // the writer has started and scheduled its first clean-up
        log->WaitCleanupIdle();
        log->ScheduleCleanupForTest(); // the first one may have run before the pause was shortened
        log->WaitCleanupIdle();
        return log;
    }
    // The index fills the seconds field with two digits, so index 9 of 2099-01-01 becomes
    // "app-2099-01-01 10_00_09.000.log" and names of one date sort by index up to 99. The content
    // is filler; the clean-up tests depend on the name and the byte count.
    void MakeSegment(const std::string& date, size_t bytes, int index = 0) {
        stdfs::create_directories(LogFolder());
        const std::string file = cmn::ToUtf8(name) + "-" + date + " 10_00_" + (index < 10 ? "0" : "") +
                                 std::to_string(index) + ".000.log";
        ASSERT_TRUE(test::WriteFileText(LogFolder() + "/" + file, std::string(bytes, 'x')));
    }

    test::TempDir dir;
    // Paths and segment names are computed from this on each call, so a test that changes it must
    // do so before its first helper call.
    std::wstring name = L"app";
};

TEST_F(LogFilesTest, FirstStartWritesDefaultSettings) {
    // There is no settings file yet, so the log folder comes from the default, which the checks
    // below expect to be TMPDIR with a slash added. The variable has to be set before the log is
    // created.
    setenv("TMPDIR", dir.Path().c_str(), 1);
    auto log = Make();
    const auto text = test::ReadFileText(SettingsPath());
    ASSERT_TRUE(text.has_value());
    LogSettings read;
    ASSERT_TRUE(ReadLogSettings(*text, read));
    EXPECT_EQ(read.logFolderPath, dir.WPath() + L"/");
    EXPECT_EQ(read.logSegmentSize, 1048576);
    // Room for thirty full segments: 30 * 1048576 = 31457280.
    EXPECT_EQ(read.totalBytesLimit, 31457280);
    EXPECT_EQ(read.maxDaysKeepAlive, 30u);
    EXPECT_EQ(read.loggingLevel, 2);
    EXPECT_EQ(read.entriesPerMinute, 10000u);
    EXPECT_TRUE(read.timeLogging && read.threadIdLogging && read.useFilesFilter && read.writeToDisk);
    ASSERT_EQ(read.logStates.size(), 1u);
    EXPECT_EQ(read.logStates[0].id, kNoStreamId);
    EXPECT_NE(text->find("\"LogStates\":[{"), std::string::npos);
    EXPECT_EQ(log->GetLoggingLevel(), 2);
    // The mask drops special bits such as set-group-ID, leaving the nine permission bits: full
    // access for the owner, none for group and others.
    EXPECT_EQ(stdfs::status(LogFolder()).permissions() & stdfs::perms::all, stdfs::perms::owner_all);
}

TEST_F(LogFilesTest, LaterStateEntryWinsAndOddEntriesAreFalse) {
    // The second StretchBuffer entry overrides the first. A text, a fraction and an object with
    // two members enable nothing, and the entry for On still counts although odd entries stand
    // before and after it.
    WriteSettings("\"LogStates\":[{\"StretchBuffer\":1},{\"StretchBuffer\":false},{\"Text\":\"yes\"},"
                  "{\"Dbl\":1.5},{\"Two\":true,\"Members\":true},{\"On\":true},7]");
    auto log = Make();
    EXPECT_FALSE(log->IsStreamEnabled(L"StretchBuffer"));
    EXPECT_FALSE(log->IsStreamEnabled(L"Text"));
    EXPECT_FALSE(log->IsStreamEnabled(L"Dbl"));
    EXPECT_FALSE(log->IsStreamEnabled(L"Two"));
    EXPECT_TRUE(log->IsStreamEnabled(L"On"));
}

TEST_F(LogFilesTest, UnparsableFileIsKeptAndReported) {
    // Level 5 differs from the default 2, so a value taken from the broken text would show in
    // GetLoggingLevel().
    ASSERT_TRUE(test::WriteFileText(SettingsPath(), "{\"LoggingLevel\":5,"));
    test::LogCapture capture(nullptr);
    auto log = MakeListened(capture);
    EXPECT_TRUE(capture.WaitFor(L"Log settings file cannot be parsed"));
    EXPECT_EQ(log->GetLoggingLevel(), 2);
    EXPECT_EQ(test::ReadFileText(SettingsPath()), "{\"LoggingLevel\":5,");
}

TEST_F(LogFilesTest, UnreadableSettingsAreNotReplaced) {
    stdfs::create_directory(SettingsPath()); // exists, but cannot be read as a file
    test::LogCapture capture(nullptr);
    auto log = MakeListened(capture);
    EXPECT_TRUE(capture.WaitFor(L"Log settings file cannot be read, defaults are used:"));
    EXPECT_TRUE(stdfs::is_directory(SettingsPath()));
    EXPECT_EQ(log->GetLoggingLevel(), 2);
}

TEST_F(LogFilesTest, SettingsAreApplied) {
    WriteSettings("\"LoggingLevel\":4,\"EntriesPerMinute\":0,\"TimeLogging\":0,\"ThreadIdLogging\":false,"
                  "\"WriteToDisk\":false");
    auto log = Make();
    test::LogCapture capture(log);
    log->Write(L"bare");
    log->Flush();
    EXPECT_EQ(log->GetLoggingLevel(), 4);
    EXPECT_EQ(log->GetEntriesPerMinute(), 0u);
    // With time and thread ID off, the line carries no prefix. The capture was attached after
    // creation, so lines from the set-up are not expected here.
    EXPECT_EQ(capture.Lines(), std::vector<std::wstring>{L"bare\r\n"});
    EXPECT_TRUE(LogFiles().empty());
}

TEST_F(LogFilesTest, SegmentHasHeaderLinesAndEndLine) {
    WriteSettings("\"MaxDaysKeepAlive\":0,\"TotalBytesLimit\":0");
    std::string path;
    {
        // The inner scope destroys the log, which writes the end line checked below; the path has
        // to be fetched while the log still exists.
        auto log = Make();
        log->Write(L"body line");
        log->Flush();
        path = cmn::ToUtf8(log->GetCurrentPath());
    }
    const auto text = test::ReadFileText(path);
    ASSERT_TRUE(text.has_value());
    EXPECT_NE(text->find("<<< BUILD VER >>>"), std::string::npos);
    EXPECT_NE(text->find(" @ velarion v1.0.0.8 "), std::string::npos);
    EXPECT_NE(text->find("Debug Log Name  : app\r\n"), std::string::npos);
    EXPECT_NE(text->find("Max bytes per log file     : 1048576\r\n"), std::string::npos);
    EXPECT_NE(text->find("<<< BEGIN LOG >>>"), std::string::npos);
    EXPECT_NE(text->find("body line\r\n"), std::string::npos);
    EXPECT_TRUE(text->ends_with("-------------------------<<< END LOG >>>-------------------------\r\n"));
    const std::string file = stdfs::path(path).filename().string();
    EXPECT_TRUE(std::regex_match(file, std::regex(R"(app-\d{4}-\d{2}-\d{2} \d{2}_\d{2}_\d{2}\.\d{3}\.log)")))
        << file;
}

TEST_F(LogFilesTest, SingleFileIsReopenedAndAppended) {
    // Segment size 0 means one file without a date in its name, which the second run continues
    // instead of replacing.
    WriteSettings("\"LogSegmentSize\":0");
    for (int run = 0; run < 2; ++run) {
        auto log = Make();
        log->Write(L"run" + std::to_wstring(run));
        log->Flush();
    }
    EXPECT_EQ(LogFiles(), std::vector<std::string>{"app.log"});
    const std::string text = test::ReadFileText(LogFolder() + "/app.log").value_or("");
    const auto first = text.find("run0");
    ASSERT_NE(first, std::string::npos);
    EXPECT_NE(text.find("run1", first), std::string::npos);
}

TEST_F(LogFilesTest, RotatesAfterLinePassingSegmentSize) {
    WriteSettings(
        "\"LogSegmentSize\":3000,\"TotalBytesLimit\":0,\"MaxDaysKeepAlive\":0,\"EntriesPerMinute\":0");
    std::wstring first;
    {
        auto log = Make();
        log->Flush();
        first = log->GetCurrentPath();
        // Forty lines of 100 characters plus line ends are at least 4080 bytes, so the 3000-byte
        // limit is passed before the loop runs out.
        for (int i = 0; i < 40; ++i) {
            log->Write(std::wstring(100, L'a'));
            log->Flush();
            // Segment names carry milliseconds: keep rotations apart.
            if (log->GetCurrentPath() != first)
                break;
        }
        EXPECT_NE(log->GetCurrentPath(), first);
    }
    const std::string old = test::ReadFileText(cmn::ToUtf8(first)).value_or("");
    // The line that crosses the limit still goes into the old file, followed by the end line. The
    // file therefore ends above 3000 bytes, by no more than about one line and the closing text.
    EXPECT_GT(old.size(), 3000u);
    EXPECT_LT(old.size(), 3000u + 400u);
    EXPECT_TRUE(old.ends_with("<<< END LOG >>>-------------------------\r\n"));
}

TEST_F(LogFilesTest, CleanupKeepsTotalUnderLimitAndCurrentFile) {
    for (int i = 0; i < 40; ++i)
        MakeSegment("2099-01-01", 1000, i);
    WriteSettings("\"TotalBytesLimit\":30000,\"MaxDaysKeepAlive\":0");
    auto log = MakeAndClean();
    // 40 * 1000 bytes against a limit of 30000 removes the ten lowest names, 00 to 09. The file
    // being written is not counted in the total, and it survives although its name sorts before
    // the 2099 ones.
    ASSERT_EQ(LogFiles().size(), 31u); // 30 old segments and the one being written
    const auto files = LogFiles();
    EXPECT_EQ(std::count(files.begin(), files.end(), "app-2099-01-01 10_00_09.000.log"), 0);
    EXPECT_EQ(std::count(files.begin(), files.end(), "app-2099-01-01 10_00_10.000.log"), 1);
    EXPECT_FALSE(log->GetCurrentPath().empty());
    EXPECT_TRUE(stdfs::exists(cmn::ToUtf8(log->GetCurrentPath())));
}

TEST_F(LogFilesTest, TinyLimitNeverDeletesFileBeingWritten) {
    WriteSettings("\"TotalBytesLimit\":1,\"MaxDaysKeepAlive\":0");
    MakeSegment("2001-01-01", 10);
    auto log = MakeAndClean();
    ASSERT_EQ(LogFiles().size(), 1u);
    EXPECT_TRUE(stdfs::exists(cmn::ToUtf8(log->GetCurrentPath())));
}

std::string DateDaysAgo(int days) {
    cmn::DateTime today;
    today.SetLocalNow();
    // Counting in calendar days carries over month and year ends: two days before 2024-03-01 is
    // 2024-02-28. No clock time is involved, so a daylight saving change cannot shift the result.
    const std::chrono::sys_days d = std::chrono::year_month_day(
        std::chrono::year(today.year), std::chrono::month(today.month), std::chrono::day(today.day));
    const std::chrono::year_month_day then(d - std::chrono::days(days));
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(then.year()),
                  static_cast<unsigned>(then.month()), static_cast<unsigned>(then.day()));
    return text;
}

TEST_F(LogFilesTest, CleanupDeletesSegmentsOlderThanMaxDays) {
    MakeSegment(DateDaysAgo(31), 10, 1);
    MakeSegment(DateDaysAgo(30), 10, 2);
    MakeSegment(DateDaysAgo(2), 10, 3);
    WriteSettings("\"TotalBytesLimit\":0,\"MaxDaysKeepAlive\":30");
    auto log = MakeAndClean();
    // A segment exactly 30 days old stays and one of 31 days goes, which leaves two old segments
    // and the current file.
    ASSERT_EQ(LogFiles().size(), 3u);
    const auto files = LogFiles();
    EXPECT_EQ(std::count(files.begin(), files.end(), "app-" + DateDaysAgo(31) + " 10_00_01.000.log"), 0);
    EXPECT_EQ(std::count(files.begin(), files.end(), "app-" + DateDaysAgo(30) + " 10_00_02.000.log"), 1);
}

TEST_F(LogFilesTest, BadMonthInNameStopsAgeCleanup) {
    MakeSegment("2001-13-01", 10, 1);
    MakeSegment("2002-01-01", 10, 2);
    WriteSettings("\"TotalBytesLimit\":0,\"MaxDaysKeepAlive\":30");
    auto log = MakeAndClean();
    // The name with month 13 sorts first and does not parse: nothing behind it is deleted either.
    EXPECT_EQ(LogFiles().size(), 3u);
}

TEST_F(LogFilesTest, LogNameWithExpressionCharactersMatchesItsSegments) {
    // Read as a regular expression, "[1]" would match "1" but not the literal brackets, so the log
    // would miss its own segments and four files would remain.
    name = L"my+app[1].x";
    for (int i = 0; i < 3; ++i)
        MakeSegment("2099-01-01", 1000, i);
    WriteSettings("\"TotalBytesLimit\":1500,\"MaxDaysKeepAlive\":0");
    auto log = MakeAndClean();
    // Two old segments make 2000 bytes, above 1500, so one of them stays beside the current file.
    EXPECT_EQ(LogFiles().size(), 2u);
}

TEST_F(LogFilesTest, LinkedLogFolderIsRefused) {
    test::TempDir elsewhere;
    // The link must stand in place of the log folder before the log is created, because the
    // refusal is reported during set-up.
    stdfs::create_directory_symlink(elsewhere.Path(), LogFolder());
    WriteSettings("\"TotalBytesLimit\":0");
    test::LogCapture capture(nullptr);
    auto log = MakeListened(capture);
    log->Write(L"after");
    EXPECT_TRUE(
        capture.WaitFor(L"Log folder refused, no log files are written: " + dir.WPath() + L"/app.logs"));
    EXPECT_TRUE(log->GetCurrentPath().empty());
    EXPECT_TRUE(stdfs::is_empty(elsewhere.Path()));
}

} // namespace
