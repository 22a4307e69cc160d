/*
 * Checks the journal that KeyStorageLogger writes about store changes: one line per operation
 * record, with time, initiator, operation and details separated by " @ ". StartLogger connects a
 * logger to the store and captures its log; tests then change the store and wait for lines,
 * because they appear only after a delay on another thread. A fixed clock makes whole lines
 * comparable. Further tests cover shutdown with changes still pending, and log files that rotate
 * under a size limit.
 */
#include "storage/key_storage_logger.h"

#include "log/c_debug_log.h"
#include "storage/key_storage.h"
#include "storage/test_records.h"
#include "support/file_text.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"
#include "support/wait_until.h"
#include "text/utf8.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;

cmn::DateTime FixedTime() {
    cmn::DateTime t;
    t.year = 2024;
    t.month = 3;
    t.day = 5;
    t.hour = 7;
    t.minute = 8;
    t.second = 9;
    t.milliseconds = 10;
    return t;
}

// FixedTime as the journal prints it: fields are padded with zeros, so month 3 becomes 03 and 10
// milliseconds become .010.
constexpr wchar_t kTime[] = L"2024/03/05 07:08:09.010";

class KeyStorageLoggerTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(_dir.IsValid()); }
    // Reads _segmentSize and _totalLimit, so a test that changes them must do so before this call.
    void StartLogger(std::chrono::milliseconds delay = 30ms) {
        Storage::KeyStorageLogger::Settings settings;
        settings.delay = delay;
        settings.wakeInterval = 10ms;
        settings.localTime = FixedTime;
        settings.logSegmentSize = _segmentSize;
        settings.totalBytesLimit = _totalLimit;
        _logger = Storage::KeyStorageLogger::Create(settings);
        _logger->Start(nullptr, _store, _dir.WPath());
        // The log is taken from the logger after Start, and the capture must be in place before
        // the test makes its first change.
        _capture = std::make_unique<test::LogCapture>(_logger->GetLog());
    }
    // The journal's lines, without the file header.
    std::vector<std::wstring> Journal() {
        std::vector<std::wstring> lines;
        for (const std::wstring& line : _capture->Lines()) {
            // Every journal line contains the separator, and the header does not.
            if (line.find(L" @ ") != std::wstring::npos)
                lines.push_back(line);
        }
        return lines;
    }
    bool WaitForLines(size_t count) {
        // At least count, not exactly: a test that must rule out extra lines checks the size
        // afterwards.
        return test::WaitUntil([&] { return Journal().size() >= count; });
    }

    test::RegisteredTestTypes _types;
    test::TempDir _dir;
    int64_t _segmentSize = 52428800;
    int64_t _totalLimit = 31457280;
    std::shared_ptr<Storage::KeyStorage> _store = Storage::KeyStorage::Create();
    std::shared_ptr<Storage::KeyStorageLogger> _logger;
    // Declared last and so destroyed first, before the logger whose log it listens to.
    std::unique_ptr<test::LogCapture> _capture;
};

TEST_F(KeyStorageLoggerTest, LineHasTimeInitiatorOperationAndDetailsWithoutPrefix) {
    StartLogger();
    auto operation = Storage::NewSystemOperationInfo(L"QmlBridge::writeAudioConfigToStorage");
    _store->Set(L"AudioConfig0", test::MakeCounter(1), operation);
    ASSERT_TRUE(WaitForLines(1));
    EXPECT_EQ(Journal().front(),
              std::wstring(kTime) + L" @ System @ QmlBridge::writeAudioConfigToStorage @ \r\n");

    // This record has no initiator, which leaves an empty field: two separators with nothing
    // between them.
    auto edit = Storage::NewOperationInfo();
    edit->operation = L"StorageEdit";
    edit->details = L"Editing storage K from file: /x/K.json";
    _store->Set(L"K", test::MakeCounter(2), edit);
    ASSERT_TRUE(WaitForLines(2));
    EXPECT_EQ(Journal().back(),
              std::wstring(kTime) + L" @  @ StorageEdit @ Editing storage K from file: /x/K.json\r\n");
}

TEST_F(KeyStorageLoggerTest, OneRecordForTwoKeysGivesOneLineTwoRecordsTwo) {
    StartLogger(200ms);
    // A and B carry the very same record object, so the four changes below make three lines.
    auto shared = Storage::NewSystemOperationInfo(L"Shared");
    _store->Set(L"A", test::MakeCounter(1), shared);
    _store->Set(L"B", test::MakeCounter(1), shared);
    _store->Set(L"C", test::MakeCounter(1), Storage::NewSystemOperationInfo(L"Own1"));
    _store->Set(L"D", test::MakeCounter(1), Storage::NewSystemOperationInfo(L"Own2"));
    ASSERT_TRUE(WaitForLines(3));
    // With the logger gone no further line can arrive, so the count is final.
    _logger.reset();
    const std::vector<std::wstring> lines = Journal();
    ASSERT_EQ(lines.size(), 3u);
    for (const wchar_t* name : {L"@ Shared @", L"@ Own1 @", L"@ Own2 @"})
        EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                                [&](const std::wstring& l) { return l.find(name) != std::wstring::npos; }),
                  1);
}

TEST_F(KeyStorageLoggerTest, DeleteAllValuesGivesOneLine) {
    // Silent changes leave no line; the one line expected comes from deleting all three values
    // together.
    _store->SetSilently(L"A", test::MakeCounter(1));
    _store->SetSilently(L"B", test::MakeCounter(1));
    _store->SetSilently(L"C", test::MakeCounter(1));
    StartLogger();
    _store->DeleteAllValues();
    ASSERT_TRUE(WaitForLines(1));
    _logger.reset();
    ASSERT_EQ(Journal().size(), 1u);
    EXPECT_NE(Journal().front().find(L" @ System @ KeyStorage::DeleteAllValues @ "), std::wstring::npos);
}

TEST_F(KeyStorageLoggerTest, ChangesWithoutRecordAndChangesOfTheLastMomentLeaveNoLine) {
    // With a delay of a minute nothing falls due during the test: A has no record at all, and B is
    // still waiting when the logger is destroyed and is dropped.
    StartLogger(60s);
    _store->Set(L"A", test::MakeCounter(1), nullptr);
    _store->Set(L"B", test::MakeCounter(1), Storage::NewSystemOperationInfo(L"TooLate"));
    _logger->GetLog()->Flush();
    // The path has to be fetched while the logger still exists; the file is read after its
    // destruction.
    const std::wstring path = _logger->GetLog()->GetCurrentPath();
    _capture.reset();
    _logger.reset();
    const std::optional<std::string> text = test::ReadFileText(cmn::ToUtf8(path));
    ASSERT_TRUE(text);
    EXPECT_EQ(text->find(" @ "), std::string::npos);
    // The closing mark shows that the log was ended properly and that the missing line is not due
    // to a file cut short.
    EXPECT_NE(text->find("END LOG"), std::string::npos);
}

TEST_F(KeyStorageLoggerTest, ControlCharactersCannotForgeALine) {
    StartLogger();
    auto operation = Storage::NewSystemOperationInfo(L"Op");
    // The line break would start a second line if written as it is; escaped, the whole text stays
    // in the details of one line.
    operation->details = L"a\r\nforged @ line";
    _store->Set(L"A", test::MakeCounter(1), operation);
    ASSERT_TRUE(WaitForLines(1));
    EXPECT_EQ(Journal().front(), std::wstring(kTime) + L" @ System @ Op @ a\\u000D\\u000Aforged @ line\r\n");
}

TEST_F(KeyStorageLoggerTest, FilesAreSegmentsOfOperationLogInTheDirectory) {
    StartLogger();
    _logger->GetLog()->Flush();
    const std::filesystem::path current(cmn::ToUtf8(_logger->GetLog()->GetCurrentPath()));
    EXPECT_EQ(current.parent_path().string(), _dir.Path());
    // rfind with position 0 only looks at the start, so this tests for the prefix.
    EXPECT_EQ(current.filename().string().rfind("operation_log-", 0), 0u);
}

TEST_F(KeyStorageLoggerTest, RotationNeverDeletesTheSegmentBeingWritten) {
    // As in the real settings, the total limit is below one segment.
    _segmentSize = 4000;
    _totalLimit = 3000;
    StartLogger(0ms);
    auto log = _logger->GetLog();
    log->SetCleanupPauseForTest(0);
    std::set<std::wstring> segments;
    // A line has about 250 characters, 200 of them details, so some sixteen lines fill a segment
    // and 60 rounds are enough for at least three. The loop ends early at the fourth segment.
    for (int i = 0; i < 60 && segments.size() < 4; ++i) {
        auto operation = Storage::NewSystemOperationInfo(L"Operation" + std::to_wstring(i));
        operation->details = std::wstring(200, L'x');
        _store->Set(L"K", test::MakeCounter(i), operation);
        // Waiting in every round keeps the operations apart, so each one gives its own line.
        ASSERT_TRUE(WaitForLines(static_cast<size_t>(i) + 1));
        log->Flush();
        // The cleanup must be finished before the check, or a wrong deletion could come just after
        // it.
        log->WaitCleanupIdle();
        const std::wstring path = log->GetCurrentPath();
        segments.insert(path);
        ASSERT_TRUE(std::filesystem::exists(cmn::ToUtf8(path))) << cmn::ToUtf8(path);
    }
    EXPECT_GE(segments.size(), 3u);
}

} // namespace
