#include "core/base_brain.h"
#include "log/c_debug_log.h"
#include "storage/key_storage_logger.h"
#include "storage/test_records.h"
#include "support/gate.h"
#include "support/hub_config.h"
#include "support/temp_dir.h"
#include "sync/do_void_func_event.h"

#include <atomic>
#include <chrono>
#include <future>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <thread>

namespace {

using namespace std::chrono_literals;

constexpr auto kDeadline = 60s;
// Small enough that a few lines start a new segment of the operation log.
constexpr int64_t kSmallSegment = 4096;
constexpr size_t kFillerChars = 1000;
// Segment names carry the time in milliseconds; a new segment needs a later one.
constexpr auto kSegmentNameResolution = 2ms;

cmn::DateTime LocalNow() {
    cmn::DateTime now;
    now.SetLocalNow();
    return now;
}

// Waits until everything posted to the hub so far has been delivered.
bool Drain(Core::BaseBrain& hub) {
    std::promise<void> done;
    hub.DoVoidFuncAsync([&] { done.set_value(); });
    return done.get_future().wait_for(kDeadline) == std::future_status::ready;
}

// A hub whose own construction goes on until the gate opens.
class SlowlyBuiltBrain final : public Core::BaseBrain {
public:
    SlowlyBuiltBrain(const Core::BaseBrainConfig& config,
                     const std::shared_ptr<Storage::KeyStorageLogger>& logger, test::Gate& built)
        : BaseBrain(config, Core::StorageServices{nullptr, logger}) {
        Subscribe(Sync::kDoVoidFuncEventId, [this](const Sync::Event&) { ++functionEvents; });
        built.Wait();
    }

    std::atomic<int> functionEvents{0};
};

// Writes into the log until it starts a new segment.
void FillSegment(CDebugLog& log) {
    for (int64_t written = 0; written <= kSmallSegment; written += kFillerChars)
        log.Write(std::wstring(kFillerChars, L'x'));
}

class BaseBrainLoggerTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(_dir.IsValid()); }
    Core::BaseBrainConfig Config() { return test::HubConfigIn(_dir.WPath()); }

    test::RegisteredTestTypes _types;
    test::TempDir _dir;
};

// Another thread makes the operation log start a new segment while the derived hub is being built;
// the derived constructor ends once the log's callbacks for that segment have run.
TEST_F(BaseBrainLoggerTest, NewFileCallbackWhileADerivedHubIsBuiltReachesTheQueue) {
    test::Gate rotated;
    Storage::KeyStorageLogger::Settings settings;
    settings.logSegmentSize = kSmallSegment;
    auto logger = Storage::KeyStorageLogger::Create(settings);
    std::thread rotator([&] {
        const auto deadline = std::chrono::steady_clock::now() + kDeadline;
        std::shared_ptr<CDebugLog> log;
        while (!(log = logger->GetLog()) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(1ms);
        if (!log)
            return;
        log->Flush();
        // Runs after the logger's own callback, for new segments only.
        log->AddNewFileCallback([&] { rotated.Open(); });
        FillSegment(*log);
    });
    auto hub = std::make_unique<SlowlyBuiltBrain>(Config(), logger, rotated);
    rotator.join();
    EXPECT_TRUE(rotated.IsOpen());
    hub->Start();
    // A drain ends as its function runs, before the counting handler sees its event: the second drain
    // waits until the first one has been counted.
    ASSERT_TRUE(Drain(*hub));
    ASSERT_TRUE(Drain(*hub));
    // At least the logger's post for the new segment, then the first drain's own.
    EXPECT_GE(hub->functionEvents.load(), 2);
    hub->Stop();
    hub->Deinit();
}

// The log starts a new segment while another thread is inside the logger with a store change, so a
// new-file callback that waits for the logger is still under way when the hub is destroyed. It
// must not reach the hub afterwards, and the destruction must not wait for the store change.
TEST_F(BaseBrainLoggerTest, HubDestroyedWhileANewFileCallbackIsUnderWayIsNotReached) {
    test::Gate inside, release;
    std::atomic<bool> holdNextChange{false};
    Storage::KeyStorageLogger::Settings settings;
    settings.logSegmentSize = kSmallSegment;
    settings.localTime = [&] {
        if (holdNextChange.exchange(false)) {
            inside.Open();
            release.Wait();
        }
        return LocalNow();
    };
    auto logger = Storage::KeyStorageLogger::Create(settings);
    auto hub = std::make_unique<Core::BaseBrain>(Config(), Core::StorageServices{nullptr, logger});
    std::shared_ptr<CDebugLog> log = logger->GetLog();
    log->Flush();
    const std::wstring firstSegment = log->GetCurrentPath();
    // Not a synchronisation: the next segment needs a name of its own to be seen below.
    std::this_thread::sleep_for(kSegmentNameResolution);

    holdNextChange = true;
    std::shared_ptr<Storage::IKeyStorage> store = hub->_keyStorage;
    std::thread changer(
        [store] { store->Set(L"A", test::MakeCounter(1), Storage::NewSystemOperationInfo(L"Change")); });
    EXPECT_TRUE(inside.Wait());

    FillSegment(*log);
    const auto deadline = std::chrono::steady_clock::now() + kDeadline;
    std::wstring current;
    while (((current = log->GetCurrentPath()).empty() || current == firstSegment) &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(1ms);
    EXPECT_NE(current, firstSegment);

    auto destroyer = std::async(std::launch::async, [&hub] { hub.reset(); });
    EXPECT_EQ(destroyer.wait_for(kDeadline), std::future_status::ready);
    release.Open();
    changer.join();
    // The callback has ended once the writer is idle again.
    log->Flush();
}

} // namespace
