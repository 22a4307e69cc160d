/*
 * Drives a KeyStorageFiler against a real temporary directory: changes to a store must appear as
 * one JSON file per key, and files must load back into a store. Tests change the store, call
 * WaitIdle so that the background writing is finished, then compare file names and exact text.
 * Loading is mostly checked through a second store and filer, so nothing held in memory can hide a
 * wrong file. Companion files ending in ".new" and ".backup" are placed by hand to play the state
 * after an interrupted write.
 */
#include "storage/key_storage_filer.h"

#include "storage/key_storage.h"
#include "storage/test_records.h"
#include "support/file_text.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <ostream>
#include <string>
#include <vector>

namespace {

// A record whose writer fails, so that its envelope text is empty.
struct Broken {
    void ToJson(JSON::Value&) const { throw JSON::Exception("cannot write"); }
    bool FromJson(const JSON::Value&) { return true; }
};
inline constexpr wchar_t kBrokenTypeId[] = L"Broken";
using BrokenValue = Storage::Value<Broken, kBrokenTypeId>;

// A value of any type id, NUL included.
class AnyTypeValue final : public Storage::ValueBase {
public:
    // The type id comes in at run time as a std::wstring, so it can hold characters that a
    // registered type would not have.
    explicit AnyTypeValue(std::wstring typeId) : ValueBase(std::move(typeId)) {}
    void Serialize(JSON::Value& out) const override { out.Item(L"count").SetInt(1); }
    bool Deserialize(const JSON::Value&) override { return true; }
};

// The envelope byte for byte: key, type, value in this order and without spaces.
constexpr char kCounterFile[] = R"({"key":"AudioConfig0","type":"Counter","value":{"count":3,"note":"x"}})";

class KeyStorageFilerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(_dir.IsValid());
        std::filesystem::create_directory(Dir());
    }
    // Also runs when Start was never called, with _index still -1, and after a test has removed
    // the storage itself, so RemoveStorage has to accept an index that is not in use.
    void TearDown() override { _filer->RemoveStorage(_index); }

    std::string Dir() const { return _dir.File("storage"); }
    std::string File(const std::string& name) const { return Dir() + "/" + name; }
    int64_t Add(std::shared_ptr<Storage::IKeyStorage> store) {
        return _filer->AddStorage(store, _dir.WFile(L"storage"), _dir.WFile(L"storage/backup"),
                                  _dir.WFile(L"storage-edit"), nullptr);
    }
    // Called by each test rather than by SetUp, so that a test can first place files, fill the
    // store or subscribe its own handlers.
    void Start() { _index = Add(_store); }
    // A new store loaded from the directory by a filer of its own.
    std::shared_ptr<Storage::KeyStorage> Load() {
        auto store = Storage::KeyStorage::Create();
        auto filer = Storage::KeyStorageFiler::Create();
        const int64_t index = filer->AddStorage(store, _dir.WFile(L"storage"), _dir.WFile(L"storage/backup"),
                                                _dir.WFile(L"storage-edit"), nullptr);
        EXPECT_TRUE(filer->Reload(index));
        // The storage must be removed before the local filer is destroyed, because the filer
        // checks in its destructor that none is left.
        filer->RemoveStorage(index);
        return store;
    }
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(Dir()))
            names.push_back(entry.path().filename().string());
        // directory_iterator gives no particular order, so the names are sorted to make them
        // comparable.
        std::sort(names.begin(), names.end());
        return names;
    }
    std::string Text(const std::string& name) const {
        // The placeholder tells a missing file apart from an empty one.
        return test::ReadFileText(File(name)).value_or("<none>");
    }
    // The text expected for MakeCounter(count) with its empty note. The key is pasted in
    // unescaped, so it must not contain quotes or backslashes.
    static std::string Envelope(const std::string& key, int count) {
        return R"({"key":")" + key + R"(","type":"Counter","value":{"count":)" + std::to_string(count) +
               R"(,"note":""}})";
    }

    // Members are destroyed in reverse order: the filer and the store go first, the directory and
    // the registered types after them.
    test::RegisteredTestTypes _types;
    test::TempDir _dir;
    std::shared_ptr<Storage::KeyStorage> _store = Storage::KeyStorage::Create();
    std::shared_ptr<Storage::KeyStorageFiler> _filer = Storage::KeyStorageFiler::Create();
    int64_t _index = -1;
};

TEST_F(KeyStorageFilerTest, RefusesMissingArguments) {
    // Each call leaves out one argument: the store, then each of the three directories in turn.
    EXPECT_EQ(_filer->AddStorage(nullptr, L"/a", L"/b", L"/c", nullptr), -1);
    EXPECT_EQ(_filer->AddStorage(_store, L"", L"/b", L"/c", nullptr), -1);
    EXPECT_EQ(_filer->AddStorage(_store, L"/a", L"", L"/c", nullptr), -1);
    EXPECT_EQ(_filer->AddStorage(_store, L"/a", L"/b", L"", nullptr), -1);
    // No storage was added, so every index is unknown.
    EXPECT_FALSE(_filer->Reload(0));
    EXPECT_FALSE(_filer->Save(5));
    EXPECT_EQ(_filer->ProcessEditInbox(0), -1);
}

TEST_F(KeyStorageFilerTest, StoringWritesTheExactEnvelopeAndNoCompanionRemains) {
    Start();
    _store->Set(L"AudioConfig0", test::MakeCounter(3, L"x"), Storage::NewSystemOperationInfo(L"Op"));
    _filer->WaitIdle();
    EXPECT_EQ(Names(), (std::vector<std::string>{"Counter-AudioConfig0.json"}));
    EXPECT_EQ(Text("Counter-AudioConfig0.json"), kCounterFile);
}

TEST_F(KeyStorageFilerTest, KeyWithColonGoesToEscapedName) {
    Start();
    _store->Set(L"a:b", test::MakeCounter(1), nullptr);
    _filer->WaitIdle();
    EXPECT_EQ(Names(), (std::vector<std::string>{"Counter-a.Cb.json"}));
}

TEST_F(KeyStorageFilerTest, LastOfThreeQuickChangesIsWhatTheFileHolds) {
    Start();
    // Writes may be merged, so the number of writes is not checked, only that the final text is
    // that of i = 3.
    for (int i = 1; i <= 3; ++i)
        _store->Set(L"K", test::MakeCounter(i), nullptr);
    _filer->WaitIdle();
    EXPECT_EQ(Text("Counter-K.json"), Envelope("K", 3));
}

TEST_F(KeyStorageFilerTest, ChangeMadeInsideAHandlerIsNotOverwrittenByTheOlderOne) {
    // Key handlers run before the filer's all-change handler, so the nested change reaches the filer
    // first and the change that caused it second.
    _store->SubscribeKey(L"K", [this](const Storage::NotifyList& records) {
        // The condition ends the recursion: the change to 1 sets 2, and the nested notification
        // for 2 does nothing. The filer therefore hears of 2 and then of 1, and must still write
        // 2.
        if (test::CountOf(records.front().newValue) == 1)
            _store->Set(L"K", test::MakeCounter(2), nullptr);
    });
    Start();
    _store->Set(L"K", test::MakeCounter(1), nullptr);
    _filer->WaitIdle();
    EXPECT_EQ(test::CountOf(_store->Get(L"K")), 2);
    EXPECT_EQ(Text("Counter-K.json"), Envelope("K", 2));
}

TEST_F(KeyStorageFilerTest, ExitRightAfterAChangeStillWritesIt) {
    Start();
    _store->Set(L"K", test::MakeCounter(7), nullptr);
    // There is no WaitIdle here on purpose: RemoveStorage itself has to finish the pending write
    // before it returns.
    _filer->RemoveStorage(_index);
    EXPECT_EQ(Text("Counter-K.json"), Envelope("K", 7));
}

TEST_F(KeyStorageFilerTest, DeletingAKeyDeletesItsFileAndCompanions) {
    Start();
    _store->Set(L"K", test::MakeCounter(1), nullptr);
    _filer->WaitIdle();
    // Placed only after the first write is done, since that write uses the same companion name.
    ASSERT_TRUE(test::WriteFileText(File("Counter-K.json.new"), Envelope("K", 2)));
    ASSERT_TRUE(test::WriteFileText(File("Counter-K.json.backup"), Envelope("K", 0)));
    // Setting a null value deletes the key.
    _store->Set(L"K", nullptr, nullptr);
    _filer->WaitIdle();
    EXPECT_TRUE(Names().empty());
}

TEST_F(KeyStorageFilerTest, ExcludedTypeWritesNoFile) {
    Start();
    // The exclusion goes by type id, not by key: "Label" matches the type of the value stored
    // under DesktopConnectionState.
    _filer->ExcludeKey(_index, L"Label");
    _store->Set(L"DesktopConnectionState", test::MakeLabel(L"up"), nullptr);
    // A change that is written proves that the filer was at work, so the absence of the Label file
    // means something.
    _store->Set(L"K", test::MakeCounter(1), nullptr);
    _filer->WaitIdle();
    EXPECT_EQ(Names(), (std::vector<std::string>{"Counter-K.json"}));
}

TEST_F(KeyStorageFilerTest, FailedWriteKeepsTheOldFileAndIsLogged) {
    test::LogCapture log;
    Start();
    _store->Set(L"K", test::MakeCounter(1), nullptr);
    _filer->WaitIdle();
    // A directory in the place of the companion makes the write fail.
    std::filesystem::create_directory(File("Counter-K.json.new"));
    _store->Set(L"K", test::MakeCounter(2), nullptr);
    _filer->WaitIdle();
    EXPECT_TRUE(log.WaitFor(L"Error writing Storage item K: "));
    // The store already holds 2, but the new text goes to the companion first, so a failure there
    // leaves the key file with 1.
    EXPECT_EQ(Text("Counter-K.json"), Envelope("K", 1));
}

TEST_F(KeyStorageFilerTest, EmptySerialisationIsAFailedWriteNotAnEmptyFile) {
    // The registry is reached through static functions and outlives the fixture, so the type is
    // taken out again at the end of the test.
    Storage::ValueBase::RegisterType(kBrokenTypeId, [] { return std::make_unique<BrokenValue>(); });
    test::LogCapture log;
    Start();
    // An older file in the place of the key file shows that the failed write neither empties nor
    // removes it.
    ASSERT_TRUE(test::WriteFileText(File("Broken-K.json"), "old"));
    _store->Set(L"K", std::make_shared<BrokenValue>(), nullptr);
    _filer->WaitIdle();
    EXPECT_TRUE(log.WaitFor(L"Error writing Storage item K: "));
    EXPECT_EQ(Text("Broken-K.json"), "old");
    EXPECT_EQ(Names(), (std::vector<std::string>{"Broken-K.json"}));
    Storage::ValueBase::UnregisterType(kBrokenTypeId);
}

// typeId and key are std::wstring because some cases contain a NUL, which would cut a plain
// pointer short. logged is the start of the expected message, with control characters in their
// escaped form.
struct RefusedKeyCase {
    const char* name;
    std::wstring typeId;
    std::wstring key;
    const wchar_t* logged;
};

void PrintTo(const RefusedKeyCase& c, std::ostream* os) {
    *os << c.name;
}

// KeyStorageFilerTest already derives from ::testing::Test, so the parameter comes from
// WithParamInterface; TestWithParam would bring in a second Test base.
class RefusedKeyTest : public KeyStorageFilerTest, public ::testing::WithParamInterface<RefusedKeyCase> {};

TEST_P(RefusedKeyTest, KeyOrTypeWithControlCharacterIsRefusedAndLogged) {
    const RefusedKeyCase& c = GetParam();
    test::LogCapture log;
    Start();
    _store->Set(c.key, std::make_shared<AnyTypeValue>(c.typeId), nullptr);
    _filer->WaitIdle();
    EXPECT_TRUE(log.WaitFor(c.logged));
    EXPECT_TRUE(Names().empty());
}

// The lengths count the NUL: "ab", NUL, "cd" is 5 and "Count", NUL, "er" is 8. In the last case
// the key is harmless, so the message names plain K although the type id is what gets refused.
INSTANTIATE_TEST_SUITE_P(ControlCharacters, RefusedKeyTest,
                         ::testing::Values(RefusedKeyCase{"NulInKey", L"Counter", std::wstring(L"ab\0cd", 5),
                                                          L"Error writing Storage item ab\\u0000cd: "},
                                           RefusedKeyCase{"LineFeedInKey", L"Counter", L"a\nb",
                                                          L"Error writing Storage item a\\u000Ab: "},
                                           RefusedKeyCase{"NulInTypeId", std::wstring(L"Count\0er", 8), L"K",
                                                          L"Error writing Storage item K: "}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(KeyStorageFilerTest, LoadingIsSilentAndTakesTheKeyFromTheEnvelope) {
    // The file name says Other but the envelope says K, and the envelope decides: the value is
    // found under K and not under Other.
    ASSERT_TRUE(test::WriteFileText(File("Counter-Other.json"), Envelope("K", 4)));
    ASSERT_TRUE(test::WriteFileText(File("Counter-L.json"), Envelope("L", 5)));
    int notified = 0;
    // Subscribed before the reload, so a notification sent during loading would be counted.
    _store->SubscribeAll([&](const Storage::NotifyList&) { ++notified; });
    Start();
    ASSERT_TRUE(_filer->Reload(_index));
    _filer->WaitIdle();
    EXPECT_EQ(notified, 0);
    EXPECT_EQ(test::CountOf(_store->Get(L"K")), 4);
    EXPECT_EQ(test::CountOf(_store->Get(L"L")), 5);
    EXPECT_FALSE(_store->Get(L"Other"));
    // The misnamed file keeps its name; loading neither renames it nor writes a Counter-K.json
    // beside it.
    EXPECT_EQ(Names(), (std::vector<std::string>{"Counter-L.json", "Counter-Other.json"}));
}

// All three files carry key K. In name order they are A (1), B (2), c (3), and each later one
// replaces the value before it, so 3 remains.
TEST_F(KeyStorageFilerTest, OfTwoFilesWithOneKeyTheLaterNameWins) {
    ASSERT_TRUE(test::WriteFileText(File("Counter-B.json"), Envelope("K", 2)));
    ASSERT_TRUE(test::WriteFileText(File("Counter-A.json"), Envelope("K", 1)));
    ASSERT_TRUE(test::WriteFileText(File("Counter-c.json"), Envelope("K", 3)));
    EXPECT_EQ(test::CountOf(Load()->Get(L"K")), 3);
}

TEST_F(KeyStorageFilerTest, EmptyBadAndUnknownFilesAreSkipped) {
    ASSERT_TRUE(test::WriteFileText(File("Counter-Empty.json"), ""));
    ASSERT_TRUE(test::WriteFileText(File("Counter-Bad.json"), "{not json"));
    // Well-formed JSON, but with a type id that is not registered, so no value can be created for
    // it.
    ASSERT_TRUE(test::WriteFileText(File("Unknown-U.json"), R"({"key":"U","type":"Unknown","value":{}})"));
    ASSERT_TRUE(test::WriteFileText(File("Counter-NoValue.json"), R"({"key":"N","type":"Counter"})"));
    ASSERT_TRUE(test::WriteFileText(File("Counter-Good.json"), Envelope("Good", 1)));
    // The content is a valid envelope, so it is the file name alone that keeps it from being
    // loaded.
    ASSERT_TRUE(test::WriteFileText(File("notes.txt"), Envelope("Txt", 1)));
    const auto store = Load();
    EXPECT_EQ(store->Count(), 1u);
    EXPECT_TRUE(store->Get(L"Good"));
}

// As long as the key file exists it wins, even over a ".new" file with a different count.
TEST_F(KeyStorageFilerTest, CompanionBesideAKeyFileIsNotLoaded) {
    ASSERT_TRUE(test::WriteFileText(File("Counter-K.json"), Envelope("K", 1)));
    ASSERT_TRUE(test::WriteFileText(File("Counter-K.json.new"), Envelope("K", 2)));
    ASSERT_TRUE(test::WriteFileText(File("Counter-K.json.backup"), Envelope("K", 0)));
    EXPECT_EQ(test::CountOf(Load()->Get(L"K")), 1);
    EXPECT_EQ(Text("Counter-K.json"), Envelope("K", 1));
}

// One state of the directory with no key file present. A null text means the companion does not
// exist, while an empty text means it exists with no content.
struct RecoveryCase {
    const char* name;
    const char* newText;    // nullptr: no ".new" file
    const char* backupText; // nullptr: no ".backup" file
    int expected;           // 0: nothing loaded
};

void PrintTo(const RecoveryCase& c, std::ostream* os) {
    *os << c.name;
}

class RecoveryTest : public KeyStorageFilerTest, public ::testing::WithParamInterface<RecoveryCase> {};

TEST_P(RecoveryTest, MissingKeyFileIsRecoveredFromACompanionThatParses) {
    const RecoveryCase& c = GetParam();
    if (c.newText) {
        ASSERT_TRUE(test::WriteFileText(File("Counter-K.json.new"), c.newText));
    }
    if (c.backupText) {
        ASSERT_TRUE(test::WriteFileText(File("Counter-K.json.backup"), c.backupText));
    }
    const auto store = Load();
    if (c.expected == 0) {
        // When no companion parses, the key is simply absent.
        EXPECT_TRUE(store->IsEmpty());
        return;
    }
    ASSERT_TRUE(store->Get(L"K"));
    EXPECT_EQ(test::CountOf(store->Get(L"K")), c.expected);
    // Recovery must also restore the key file itself, with the same text as the companion that was
    // chosen.
    EXPECT_EQ(Text("Counter-K.json"), Envelope("K", c.expected));
}

// The cases keep c_str() pointers into these strings, so they must live as long as the tests run.
// Their text equals Envelope("K", 2) and Envelope("K", 1).
const std::string kTwo = R"({"key":"K","type":"Counter","value":{"count":2,"note":""}})";
const std::string kOne = R"({"key":"K","type":"Counter","value":{"count":1,"note":""}})";

// With both companions readable, ".new" is taken and gives 2. When ".new" is cut off in the middle
// of the type, it does not parse and ".backup" gives 1.
INSTANTIATE_TEST_SUITE_P(Companions, RecoveryTest,
                         ::testing::Values(RecoveryCase{"NewOnly", kTwo.c_str(), nullptr, 2},
                                           RecoveryCase{"BackupOnly", nullptr, kOne.c_str(), 1},
                                           RecoveryCase{"NewPreferred", kTwo.c_str(), kOne.c_str(), 2},
                                           RecoveryCase{"HalfWrittenNew", R"({"key":"K","type":"Cou)",
                                                        kOne.c_str(), 1},
                                           RecoveryCase{"NeitherParses", "", "{", 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(KeyStorageFilerTest, ReloadOfAFilledStoreKeepsTheKeyFiles) {
    Start();
    _store->Set(L"K", test::MakeCounter(1), nullptr);
    _filer->WaitIdle();
    _store->Set(L"Gone", test::MakeCounter(9), nullptr);
    _filer->WaitIdle();
    // The file goes behind the filer's back, so Gone now exists only in memory.
    std::filesystem::remove(File("Counter-Gone.json"));
    // The reload replaces the store's content: Gone disappears and K is read again. Emptying the
    // store on the way must not count as deleting K, or its file would be lost.
    ASSERT_TRUE(_filer->Reload(_index));
    _filer->WaitIdle();
    EXPECT_EQ(Names(), (std::vector<std::string>{"Counter-K.json"}));
    EXPECT_EQ(_store->Count(), 1u);
    EXPECT_EQ(test::CountOf(_store->Get(L"K")), 1);
}

TEST_F(KeyStorageFilerTest, ClearFilesDeletesKeyFilesAndCompanions) {
    Start();
    _store->Set(L"K", test::MakeCounter(1), nullptr);
    _filer->WaitIdle();
    // Stray was never in the store and Orphan has no key file, so clearing has to go by what lies
    // in the directory and not by the store's keys.
    ASSERT_TRUE(test::WriteFileText(File("Counter-Stray.json"), Envelope("S", 1)));
    ASSERT_TRUE(test::WriteFileText(File("Counter-Orphan.json.new"), Envelope("O", 1)));
    ASSERT_TRUE(_filer->ClearFiles(_index));
    EXPECT_TRUE(_store->IsEmpty());
    EXPECT_TRUE(Names().empty());
}

TEST_F(KeyStorageFilerTest, SaveWritesEveryValueNotExcluded) {
    // Set silently and before Start, so no change notification can cause a write; a file can only
    // come from Save.
    _store->SetSilently(L"A", test::MakeCounter(1));
    _store->SetSilently(L"B", test::MakeLabel(L"b"));
    Start();
    _filer->ExcludeKey(_index, L"Label");
    ASSERT_TRUE(_filer->Save(_index));
    _filer->WaitIdle();
    EXPECT_EQ(Names(), (std::vector<std::string>{"Counter-A.json"}));
}

TEST_F(KeyStorageFilerTest, DeferredCommitLeavesTheNewFileUntilTheNextLoad) {
    Start();
    // The write now stops after the ".new" file and leaves out the step that turns it into the key
    // file, much as if the process had ended there.
    _filer->SetDeferredCommit(true);
    _store->Set(L"K", test::MakeCounter(1), nullptr);
    _filer->WaitIdle();
    EXPECT_EQ(Names(), (std::vector<std::string>{"Counter-K.json.new"}));
    auto store = Storage::KeyStorage::Create();
    // A second storage on the same filer and the same directory, with an empty store, stands in
    // for the next start.
    const int64_t second = _filer->AddStorage(store, _dir.WFile(L"storage"), _dir.WFile(L"storage/backup"),
                                              _dir.WFile(L"storage-edit"), nullptr);
    ASSERT_TRUE(_filer->Reload(second));
    _filer->RemoveStorage(second);
    EXPECT_EQ(test::CountOf(store->Get(L"K")), 1);
    // The load found no key file, took the value from ".new" and turned that into the key file.
    EXPECT_EQ(Names(), (std::vector<std::string>{"Counter-K.json"}));
}

#if defined(BREVANT_DCHECK)
TEST_F(KeyStorageFilerTest, DestroyingAFilerWhoseWriterRunsIsCaught) {
    Start();
    // The statement runs in a child process, so _filer still exists here and TearDown can remove
    // the storage as usual.
    EXPECT_DEATH(_filer.reset(), "DCHECK failed: _storages.empty()");
}
#endif

} // namespace
