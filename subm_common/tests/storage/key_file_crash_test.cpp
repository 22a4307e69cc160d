#include "storage/crash_writer_records.h"
#include "storage/key_storage.h"
#include "storage/key_storage_filer.h"
#include "storage/platform/child_process.h"
#include "support/temp_dir.h"
#include "support/wait_until.h"

#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <thread>

namespace {

using namespace std::chrono_literals;

constexpr int kKills = 50;

class KeyFileCrashTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(_dir.IsValid());
        std::filesystem::create_directory(_dir.File("storage"));
    }
    // Loads the directory into a new store; the loading also recovers what a crash left behind.
    Storage::ValuePtr LoadKey() {
        auto store = Storage::KeyStorage::Create();
        auto filer = Storage::KeyStorageFiler::Create();
        const int64_t index = filer->AddStorage(store, _dir.WFile(L"storage"), _dir.WFile(L"storage/backup"),
                                                _dir.WFile(L"no-edit"), nullptr);
        filer->Reload(index);
        filer->RemoveStorage(index);
        return store->Get(test::kCrashKey);
    }
    static bool WaitForFile(const std::string& path) {
        return test::WaitUntil([&] { return std::filesystem::exists(path); }, 30s);
    }

    test::RegisteredTestTypes _types;
    test::TempDir _dir;
};

TEST_F(KeyFileCrashTest, KilledWriterLeavesTheOldOrTheNewValueNeverNothing) {
    {
        auto store = Storage::KeyStorage::Create();
        auto filer = Storage::KeyStorageFiler::Create();
        const int64_t index = filer->AddStorage(store, _dir.WFile(L"storage"), _dir.WFile(L"storage/backup"),
                                                _dir.WFile(L"no-edit"), nullptr);
        store->Set(test::kCrashKey, test::MakeCounter(0, test::CrashNote(0)), nullptr);
        filer->RemoveStorage(index);
    }
    std::mt19937 random(12345);
    std::uniform_int_distribution<int> pauseUs(0, 20000);
    int32_t last = 0;
    int advanced = 0;
    for (int kill = 0; kill < kKills; ++kill) {
        const std::string marker = _dir.File("started-" + std::to_string(kill));
        test::ChildProcess child(KEY_FILE_CRASH_CHILD, {_dir.File("storage"), marker});
        ASSERT_TRUE(child.Started());
        ASSERT_TRUE(WaitForFile(marker)) << "kill " << kill;
        // The moment of the kill is what varies; nothing waits on it.
        std::this_thread::sleep_for(std::chrono::microseconds(pauseUs(random)));
        child.Kill();
        ASSERT_EQ(child.Wait(), -9);

        const Storage::ValuePtr value = LoadKey();
        ASSERT_TRUE(value) << "kill " << kill;
        const auto& counter = dynamic_cast<const test::CounterValue&>(*value);
        ASSERT_EQ(counter.note, test::CrashNote(counter.count)) << "kill " << kill;
        ASSERT_GE(counter.count, last) << "kill " << kill;
        advanced += counter.count > last ? 1 : 0;
        last = counter.count;
    }
    // Some kills fell while the child was writing, not only before it began (how many depends on the
    // machine's load, so only that there were some is checked).
    EXPECT_GT(advanced, 0);
}

} // namespace
