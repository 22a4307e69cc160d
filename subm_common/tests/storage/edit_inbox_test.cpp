/*
 * Runs a whole hub over a temporary directory and checks the edit inbox, a folder where dropped
 * JSON files become stored values. A pass takes each file, stores its value through the hub, notes
 * the edit in the journal and removes the file. A file that cannot be used is retried on later
 * passes and finally renamed with ".rejected" added. Most tests run the passes by hand to count
 * them exactly; the first leaves them to the writer thread.
 */
#include "core/base_brain.h"
#include "log/c_debug_log.h"
#include "storage/key_storage_filer.h"
#include "storage/key_storage_logger.h"
#include "storage/test_records.h"
#include "support/file_text.h"
#include "support/hub_config.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"
#include "support/wait_until.h"

#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>
#include <ostream>
#include <string>

namespace {

using namespace std::chrono_literals;

// Passes that the writer thread never runs by itself, so that the test runs them.
constexpr std::chrono::milliseconds kNoIdlePasses = std::chrono::hours(1);

// Matches the text of a written key file byte for byte, which the first test relies on. The key
// goes in unescaped, so it must hold no quotes, backslashes or control characters.
std::string Envelope(const std::string& key, int count) {
    return R"({"key":")" + key + R"(","type":"Counter","value":{"count":)" + std::to_string(count) +
           R"(,"note":""}})";
}

class EditInboxTest : public ::testing::Test {
protected:
    // The inbox folder has to exist before the hub starts, because one made later is not looked
    // at.
    void SetUp() override {
        ASSERT_TRUE(_dir.IsValid());
        std::filesystem::create_directory(_dir.File("storage-edit"));
    }
    void TearDown() override {
        // The journal capture goes first, while the logger it listens to is still in place. The
        // hub is then stopped before it is deinitialized. A test that failed before MakeHub leaves
        // no hub to stop.
        _journal.reset();
        if (_hub) {
            _hub->Stop();
            _hub->Deinit();
            _hub.reset();
        }
    }
    void MakeHub(std::chrono::milliseconds idleWait = kNoIdlePasses) {
        _filer = Storage::KeyStorageFiler::Create();
        // Set before the hub starts, so that with the default of one hour no pass of the writer
        // thread gets in between those the test runs.
        _filer->SetIdleWaitForTest(idleWait);
        Storage::KeyStorageLogger::Settings settings;
        // Short times keep the wait for journal lines brief.
        settings.delay = 20ms;
        settings.wakeInterval = 10ms;
        _logger = Storage::KeyStorageLogger::Create(settings);
        Core::BaseBrainConfig config = test::HubConfigIn(_dir.WPath());
        _hub = std::make_unique<Core::BaseBrain>(config, Core::StorageServices{_filer, _logger});
        // Attached before Start, so lines written during the start are captured too.
        _journal = std::make_unique<test::LogCapture>(_logger->GetLog());
        _hub->Start();
    }
    std::string Inbox(const std::string& name) const { return _dir.File("storage-edit/" + name); }
    bool Exists(const std::string& path) const { return std::filesystem::exists(path); }
    Storage::ValuePtr Stored(const std::wstring& key) { return _hub->_keyStorageProxy->Get(key); }
    // Index 0 is the hub's own storage. The result is the number of files stored in this pass, so
    // a rejected file does not count.
    int Pass() { return _filer->ProcessEditInbox(0); }

    test::RegisteredTestTypes _types;
    test::TempDir _dir;
    std::shared_ptr<Storage::KeyStorageFiler> _filer;
    std::shared_ptr<Storage::KeyStorageLogger> _logger;
    std::unique_ptr<Core::BaseBrain> _hub;
    std::unique_ptr<test::LogCapture> _journal;
};

TEST_F(EditInboxTest, DroppedKeyFileIsStoredRewrittenJournalledAndRemoved) {
    MakeHub(20ms);
    // Stored through the hub first, so the dropped file edits an existing value and its key file
    // is already on disk.
    _hub->_keyStorageProxy->Set(L"AudioConfig0", test::MakeCounter(1), nullptr);
    const std::string keyFile = _dir.File("storage/Counter-AudioConfig0.json");
    ASSERT_TRUE(test::WaitUntil([&] { return Exists(keyFile); }));
    const std::string dropped = Inbox("Counter-AudioConfig0.json");
    ASSERT_TRUE(test::WriteFileText(dropped, Envelope("AudioConfig0", 5)));

    // The writer thread works every 20 ms here, and the file's disappearance shows that the edit
    // was taken.
    ASSERT_TRUE(test::WaitUntil([&] { return !Exists(dropped); }));
    EXPECT_EQ(test::CountOf(Stored(L"AudioConfig0")), 5);
    // The stored value changes before its key file is rewritten, so the file is compared only once
    // the writer is idle.
    _filer->WaitIdle();
    EXPECT_EQ(test::ReadFileText(keyFile), Envelope("AudioConfig0", 5));
    EXPECT_TRUE(_journal->WaitFor(L" @  @ StorageEdit @ Editing storage AudioConfig0 from file: " +
                                  _dir.WPath() + L"/storage-edit/Counter-AudioConfig0.json\r\n"));
}

TEST_F(EditInboxTest, UpperCaseJsonNameIsTakenOtherNamesAreNot) {
    MakeHub();
    ASSERT_TRUE(test::WriteFileText(Inbox("NOTES.JSON"), Envelope("A", 1)));
    ASSERT_TRUE(test::WriteFileText(Inbox("notes.txt"), Envelope("B", 1)));
    EXPECT_EQ(Pass(), 1);
    EXPECT_FALSE(Exists(Inbox("NOTES.JSON")));
    EXPECT_TRUE(Exists(Inbox("notes.txt")));
    EXPECT_TRUE(Stored(L"A"));
    EXPECT_FALSE(Stored(L"B"));
}

TEST_F(EditInboxTest, BadFileDoesNotHoldBackTheFilesAfterItAndIsSetAsideAfterFivePasses) {
    MakeHub();
    test::LogCapture log;
    // The name sorts before b-good.json, so a pass that stopped at the first bad file would not
    // reach the good one.
    ASSERT_TRUE(test::WriteFileText(Inbox("a-bad.json"), "{not json"));
    ASSERT_TRUE(test::WriteFileText(Inbox("b-good.json"), Envelope("Good", 2)));
    EXPECT_EQ(Pass(), 1);
    EXPECT_EQ(test::CountOf(Stored(L"Good")), 2);
    EXPECT_FALSE(Exists(Inbox("b-good.json")));
    // The pass above was the first attempt. With a limit of five this loop runs passes 2, 3 and 4,
    // and the file must still be in place after them.
    for (uint32_t pass = 2; pass < Storage::KeyStorageFiler::kInboxAttempts; ++pass)
        EXPECT_EQ(Pass(), 0);
    EXPECT_TRUE(Exists(Inbox("a-bad.json")));
    EXPECT_EQ(log.Count(L"Storage edit file rejected"), 0u);
    // The last allowed attempt renames the file, and its content must survive unchanged.
    EXPECT_EQ(Pass(), 0);
    EXPECT_FALSE(Exists(Inbox("a-bad.json")));
    EXPECT_EQ(test::ReadFileText(Inbox("a-bad.json.rejected")), "{not json");
    EXPECT_TRUE(log.WaitFor(L"Storage edit file rejected, renamed to " + _dir.WPath() +
                            L"/storage-edit/a-bad.json.rejected: not JSON"));
}

TEST_F(EditInboxTest, FileThatChangesBetweenPassesGetsItsRetries) {
    MakeHub();
    const std::string file = Inbox("half.json");
    const std::string full = Envelope("Half", 3);
    ASSERT_TRUE(test::WriteFileText(file, full.substr(0, 10)));
    // Each of the two loops stops one attempt short of the limit. Together they fail more often
    // than the limit allows, so the file survives only if changed content starts the count again.
    for (uint32_t pass = 1; pass < Storage::KeyStorageFiler::kInboxAttempts; ++pass)
        Pass();
    ASSERT_TRUE(test::WriteFileText(file, full.substr(0, 20)));
    for (uint32_t pass = 1; pass < Storage::KeyStorageFiler::kInboxAttempts; ++pass)
        Pass();
    ASSERT_TRUE(Exists(file));
    ASSERT_TRUE(test::WriteFileText(file, full));
    // Once complete, the file is stored at the next pass in spite of its earlier failures.
    EXPECT_EQ(Pass(), 1);
    EXPECT_FALSE(Exists(file));
    EXPECT_EQ(test::CountOf(Stored(L"Half")), 3);
}

// One envelope that parses as JSON but must not be stored.
struct RefusedCase {
    const char* name;
    const char* text;
    bool labelStored; // "K" holds a Label before the pass
};

void PrintTo(const RefusedCase& c, std::ostream* os) {
    *os << c.name;
}

class RefusedInboxTest : public EditInboxTest, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(RefusedInboxTest, EnvelopeIsRefusedAndSetAside) {
    const RefusedCase& c = GetParam();
    MakeHub();
    // Puts a value of another type under the same key, so that the type check has something to
    // compare with.
    if (c.labelStored)
        _hub->_keyStorageProxy->Set(L"K", test::MakeLabel(L"l"), nullptr);
    ASSERT_TRUE(test::WriteFileText(Inbox("K.json"), c.text));
    for (uint32_t pass = 0; pass < Storage::KeyStorageFiler::kInboxAttempts; ++pass)
        EXPECT_EQ(Pass(), 0);
    EXPECT_FALSE(Exists(Inbox("K.json")));
    EXPECT_TRUE(Exists(Inbox("K.json.rejected")));
    const Storage::ValuePtr stored = Stored(L"K");
    // A refused edit must neither create the key nor replace what it held.
    EXPECT_EQ(stored != nullptr, c.labelStored);
    if (stored) {
        EXPECT_EQ(stored->GetTypeId(), L"Label");
    }
}

// The cases cover a missing or wrong member, an unknown type, a record that rejects its own
// content, and a type that differs from the stored one. In the last case the envelope alone is
// valid and only the existing Label makes it fail.
INSTANTIATE_TEST_SUITE_P(
    Envelopes, RefusedInboxTest,
    ::testing::Values(RefusedCase{"ValueNotObject", R"({"key":"K","type":"Counter","value":5})", false},
                      RefusedCase{"ValueMissing", R"({"key":"K","type":"Counter"})", false},
                      RefusedCase{"TypeMissing", R"({"key":"K","value":{"count":1}})", false},
                      RefusedCase{"TypeUnregistered", R"({"key":"K","type":"Nope","value":{}})", false},
                      RefusedCase{"RecordRefuses", R"({"key":"K","type":"Label","value":{"text":""}})",
                                  false},
                      RefusedCase{"NotAnObject", R"([1,2])", false},
                      RefusedCase{"TypeDiffersFromStored",
                                  R"({"key":"K","type":"Counter","value":{"count":1,"note":""}})", true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(EditInboxTest, ByteOrderMarkIsAccepted) {
    MakeHub();
    // Some editors put these three bytes before UTF-8 text, and a strict JSON parser would stop at
    // them.
    ASSERT_TRUE(test::WriteFileText(Inbox("bom.json"), "\xEF\xBB\xBF" + Envelope("Bom", 4)));
    EXPECT_EQ(Pass(), 1);
    EXPECT_EQ(test::CountOf(Stored(L"Bom")), 4);
}

TEST_F(EditInboxTest, EnvelopeWithoutKeyStoresUnderTheEmptyKey) {
    MakeHub();
    // The note is left out as well, so a Counter is accepted without it.
    ASSERT_TRUE(test::WriteFileText(Inbox("nokey.json"), R"({"type":"Counter","value":{"count":6}})"));
    EXPECT_EQ(Pass(), 1);
    EXPECT_EQ(test::CountOf(Stored(L"")), 6);
}

TEST_F(EditInboxTest, DirectoryMadeAfterStartIsNotLookedAt) {
    // Removes the folder that SetUp made, so the hub starts without an inbox.
    std::filesystem::remove(_dir.File("storage-edit"));
    MakeHub();
    std::filesystem::create_directory(_dir.File("storage-edit"));
    ASSERT_TRUE(test::WriteFileText(Inbox("late.json"), Envelope("Late", 1)));
    EXPECT_EQ(Pass(), 0);
    EXPECT_TRUE(Exists(Inbox("late.json")));
    EXPECT_FALSE(Stored(L"Late"));
}

TEST_F(EditInboxTest, FileIsKeptWhenTheHubNoLongerRuns) {
    MakeHub();
    _hub->Stop();
    ASSERT_TRUE(test::WriteFileText(Inbox("kept.json"), Envelope("Kept", 1)));
    // Runs one pass more than the limit. A refusal by a stopped hub is not the file's fault, so it
    // must not use up attempts or lead to a rename.
    for (uint32_t pass = 0; pass <= Storage::KeyStorageFiler::kInboxAttempts; ++pass)
        EXPECT_EQ(Pass(), 0);
    EXPECT_TRUE(Exists(Inbox("kept.json")));
    EXPECT_FALSE(Exists(Inbox("kept.json.rejected")));
    // Reads the storage directly, since the hub behind the proxy has stopped.
    EXPECT_FALSE(_hub->_keyStorage->Get(L"Kept"));
}

// The key and the file name both hold line breaks that would otherwise start a new line in the
// journal. The stored key keeps them as they are; only the journal text is escaped.
TEST_F(EditInboxTest, ControlCharactersOfKeyAndFileNameCannotForgeJournalLines) {
    MakeHub();
    ASSERT_TRUE(test::WriteFileText(Inbox("x\ny.json"),
                                    R"({"key":"k\r\nforged","type":"Counter","value":{"count":1}})"));
    EXPECT_EQ(Pass(), 1);
    EXPECT_TRUE(Stored(L"k\r\nforged"));
    ASSERT_TRUE(_journal->WaitFor(L"StorageEdit"));
    // Brings in lines still on their way, so that the count below would also notice an extra
    // entry.
    _journal->Sync();
    size_t journalLines = 0;
    for (const std::wstring& line : _journal->Lines()) {
        // An unescaped key would leave a line that begins with "forged".
        EXPECT_NE(line.rfind(L"forged", 0), 0u);
        if (line.find(L" @ ") != std::wstring::npos) {
            ++journalLines;
            EXPECT_NE(line.find(L"Editing storage k\\u000D\\u000Aforged from file: " + _dir.WPath() +
                                L"/storage-edit/x\\u000Ay.json\r\n"),
                      std::wstring::npos);
        }
    }
    EXPECT_EQ(journalLines, 1u);
}

} // namespace
