/*
 * Runs a whole BaseBrain over a temporary directory and checks the files its storage services
 * leave behind. One test uses the services the hub creates for itself, the other passes in a filer
 * and a logger with short delays so that it can wait for them. Changes go in through the storage
 * proxy, and the results are read back from the key files and the journal.
 */
#include "core/base_brain.h"
#include "log/c_debug_log.h"
#include "storage/key_storage_filer.h"
#include "storage/key_storage_logger.h"
#include "storage/test_records.h"
#include "support/file_text.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"

#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <thread>

namespace {

using namespace std::chrono_literals;

class HubStorageTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(_dir.IsValid());
        _config.storageDirectoryName = L"storage";
        _config.editDirectoryName = L"storage-edit";
        _config.baseDirectory = _dir.WPath();
    }
    void TearDown() override {
        // _hub is null when a test has already shut it down itself or SetUp failed. The order is
        // the one the first test uses too: Stop, Deinit, then destruction.
        if (_hub) {
            _hub->Stop();
            _hub->Deinit();
            _hub.reset();
        }
    }

    test::RegisteredTestTypes _types;
    test::TempDir _dir;
    Core::BaseBrainConfig _config;
    std::unique_ptr<Core::BaseBrain> _hub;
};

TEST_F(HubStorageTest, ProgramServicesAreTheFilerAndTheLogger) {
    _hub = std::make_unique<Core::BaseBrain>(_config);
    EXPECT_TRUE(std::dynamic_pointer_cast<Storage::KeyStorageFiler>(_hub->_keyStorageFiler));
    ASSERT_TRUE(std::dynamic_pointer_cast<Storage::KeyStorageLogger>(_hub->_keyStorageLogger));
    _hub->Start();
    _hub->_keyStorageProxy->Set(L"AudioConfig0", test::MakeCounter(1),
                                Storage::NewSystemOperationInfo(L"Op"));
    _hub->Stop();
    _hub->Deinit();
    _hub.reset();
    // Read only after the hub is gone, so no wait for the writer is needed: the shutdown itself
    // has to bring the change to disk.
    EXPECT_TRUE(test::ReadFileText(_dir.File("storage/Counter-AudioConfig0.json")));
    EXPECT_FALSE(std::filesystem::is_empty(_dir.File("operation_log")));
}

TEST_F(HubStorageTest, LoadingAtStartRewritesNothingAndJournalsNothing) {
    std::filesystem::create_directory(_dir.File("storage"));
    const std::string loaded = _dir.File("storage/Counter-Loaded.json");
    const std::string text = R"({"key":"Loaded","type":"Counter","value":{"count":4,"note":""}})";
    ASSERT_TRUE(test::WriteFileText(loaded, text));
    const auto written = std::filesystem::last_write_time(loaded);

    auto filer = Storage::KeyStorageFiler::Create();
    filer->SetIdleWaitForTest(10ms);
    Storage::KeyStorageLogger::Settings settings;
    settings.delay = 10ms;
    settings.wakeInterval = 5ms;
    auto logger = Storage::KeyStorageLogger::Create(settings);
    _hub = std::make_unique<Core::BaseBrain>(_config, Core::StorageServices{filer, logger});
    // Attached before Start, so a line caused by the loading would be counted as well.
    test::LogCapture journal(logger->GetLog());
    _hub->Start();
    EXPECT_EQ(test::CountOf(_hub->_keyStorageProxy->Get(L"Loaded")), 4);
    // A later change of its own, journalled after everything the start could have caused.
    _hub->_keyStorageProxy->Set(L"Later", test::MakeCounter(1), Storage::NewSystemOperationInfo(L"Later"));
    ASSERT_TRUE(journal.WaitFor(L" @ Later @ "));
    filer->WaitIdle();
    // Only the line of Later may be there; a second one would come from the loading.
    EXPECT_EQ(journal.Count(L" @ "), 1u);
    EXPECT_EQ(test::ReadFileText(loaded), text);
    // Equal text alone would not reveal a rewrite with the same bytes, but the modification time
    // does.
    EXPECT_EQ(std::filesystem::last_write_time(loaded), written);
}

} // namespace
