// Cost of crossing to the hub thread and of a store change with one subscriber of each kind.
#include "cmn/uuid.h"
#include "core/base_brain.h"
#include "json/value.h"
#include "platform/current_thread.h"
#include "storage/key_storage.h"
#include "storage/key_storage_self_check.h"
#include "storage/value.h"

#include <atomic>
#include <benchmark/benchmark.h>
#include <filesystem>
#include <memory>
#include <thread>

namespace {

constexpr int32_t kBenchEventId = 42;

// A started hub in a directory of its own under the temporary folder, removed afterwards.
class RunningHub {
public:
    // The directory name carries a hash of a new UUID, so that runs do not share stored data. The
    // directory is made before the hub, which receives its path in the configuration. The hub is
    // only built here; callers subscribe first and then call Start themselves.
    RunningHub() {
        cmn::Uuid id;
        cmn::NewUuid(id);
        _dir = std::filesystem::temp_directory_path() / ("hub_bench_" + std::to_string(cmn::UuidHash32(id)));
        std::filesystem::create_directory(_dir);
        Core::BaseBrainConfig config;
        config.storageDirectoryName = L"storage";
        config.editDirectoryName = L"storage-edit";
        config.baseDirectory = _dir.wstring();
        hub = std::make_unique<Core::BaseBrain>(config, Core::StorageServices{});
    }
    // The order matters: the hub is stopped, deinitialised and destroyed before its directory is
    // deleted, so that it no longer uses the files in it.
    ~RunningHub() {
        hub->Stop();
        hub->Deinit();
        hub.reset();
        // The overload with an error code does not throw for a file that cannot be removed, which
        // in a destructor would end the program.
        std::error_code ignored;
        std::filesystem::remove_all(_dir, ignored);
    }

    std::unique_ptr<Core::BaseBrain> hub;

private:
    std::filesystem::path _dir;
};

// Spins until the counter reaches the value, yielding the processor between reads. The acquire
// load pairs with the release increment in the handlers. It has no time limit, so a lost event
// would hang the benchmark.
void WaitFor(const std::atomic<int64_t>& counter, int64_t value) {
    while (counter.load(std::memory_order_acquire) < value)
        std::this_thread::yield();
}

// Producer throughput: posts without waiting, then waits for the last delivery.
void BM_PostToHandlerThroughput(benchmark::State& state) {
    RunningHub running;
    std::atomic<int64_t> delivered{0};
    // Subscribed before Start, so the handler is in place for the first event.
    running.hub->Subscribe(kBenchEventId,
                           [&](const Sync::Event&) { delivered.fetch_add(1, std::memory_order_release); });
    running.hub->Start();
    int64_t posted = 0;
    for (auto _ : state) {
        running.hub->Post(std::make_shared<Sync::Event>(kBenchEventId));
        ++posted;
    }
    // Runs after the timed loop, so the time covers posting only. The wait is also needed because
    // the handler refers to the local counter, which is destroyed before the hub is.
    WaitFor(delivered, posted);
    state.SetItemsProcessed(posted);
}
// Wall-clock time is used in these benchmarks because part of the work happens on another thread,
// which the CPU time of this one would miss.
BENCHMARK(BM_PostToHandlerThroughput)->UseRealTime();

// One event at a time: from Post until the handler has run on the hub thread.
void BM_PostToHandlerLatency(benchmark::State& state) {
    RunningHub running;
    std::atomic<int64_t> delivered{0};
    running.hub->Subscribe(kBenchEventId,
                           [&](const Sync::Event&) { delivered.fetch_add(1, std::memory_order_release); });
    running.hub->Start();
    int64_t posted = 0;
    for (auto _ : state) {
        running.hub->Post(std::make_shared<Sync::Event>(kBenchEventId));
        // The incremented count is the target: the first event waits for 1, the second for 2, so
        // there is never more than one event under way.
        WaitFor(delivered, ++posted);
    }
    state.SetItemsProcessed(posted);
}
BENCHMARK(BM_PostToHandlerLatency)->UseRealTime();

// The counter is a plain integer, which relies on each call having finished its function before it
// returns.
void BM_DoVoidFuncSyncRoundTrip(benchmark::State& state) {
    RunningHub running;
    running.hub->Start();
    int64_t runs = 0;
    for (auto _ : state)
        running.hub->DoVoidFuncSync([&] { ++runs; });
    benchmark::DoNotOptimize(runs);
    state.SetItemsProcessed(runs);
}
BENCHMARK(BM_DoVoidFuncSyncRoundTrip)->UseRealTime();

// The whole timing loop runs inside a function handed to the hub, so the synchronous calls are
// made from the hub's own thread and need no crossing. Compare with the round trip above, where
// the caller is a different thread.
void BM_DoVoidFuncSyncInline(benchmark::State& state) {
    RunningHub running;
    running.hub->Start();
    std::atomic<bool> done{false};
    running.hub->DoVoidFuncAsync([&] {
        int64_t runs = 0;
        for (auto _ : state)
            running.hub->DoVoidFuncSync([&] { ++runs; });
        benchmark::DoNotOptimize(runs);
        // Set last, after the final use of state. The function refers to locals of the benchmark,
        // which must not return before this point.
        done = true;
    });
    while (!done)
        std::this_thread::yield();
}
BENCHMARK(BM_DoVoidFuncSyncInline)->UseRealTime();

struct BenchRecord {
    int32_t value = 0;
    void ToJson(JSON::Value& out) const { out.Item(L"value").SetInt(value); }
    bool FromJson(const JSON::Value& in) {
        // The current value serves as the fallback, so a record without this item keeps what it
        // had.
        value = in.GetInt(L"value", value);
        return true;
    }
};
constexpr wchar_t kBenchTypeId[] = L"AudioConfig";
using BenchValue = Storage::Value<BenchRecord, kBenchTypeId>;

// A Set of an existing key with one key, one type and one all-change subscriber.
void StoreSet(benchmark::State& state, Storage::IKeyStorage& store) {
    const std::wstring key = L"AudioConfig0";
    // All three subscribers add to this counter, which keeps their work observable. They hold a
    // reference to it, so the store must not be changed once StoreSet has returned.
    int64_t notified = 0;
    store.SubscribeKey(key, [&](const Storage::NotifyList& list) { notified += list.size(); });
    store.SubscribeType(kBenchTypeId, [&](const Storage::NotifyList& list) { notified += list.size(); });
    store.SubscribeAll([&](const Storage::NotifyList& list) { notified += list.size(); });
    // Two separate objects with equal content are used in turn, 0, 1, 0, 1, so that each Set
    // passes a different pointer from the one before.
    const Storage::ValuePtr values[2] = {std::make_shared<BenchValue>(), std::make_shared<BenchValue>()};
    // Created once outside the loop; its own cost is measured by BM_NewSystemOperationInfo.
    const Storage::OperationInfoPtr operation = Storage::NewSystemOperationInfo(L"Bench::Set");
    int i = 0;
    for (auto _ : state)
        store.Set(key, values[i++ & 1], operation);
    benchmark::DoNotOptimize(notified);
    state.SetItemsProcessed(state.iterations());
}

void BM_KeyStorageSet(benchmark::State& state) {
    auto store = Storage::KeyStorage::Create();
    StoreSet(state, *store);
}
BENCHMARK(BM_KeyStorageSet);

// The same through the thread check that the hub keeps in front of the store (check on, right thread).
void BM_SelfCheckedKeyStorageSet(benchmark::State& state) {
    auto store = Storage::KeyStorageSelfCheck::Create();
    // Set before StoreSet, whose subscriptions and changes all run on this same thread, so the
    // check finds the expected id.
    store->SetStorageQueueThreadId(static_cast<int32_t>(os::GetCurrentThreadId()));
    StoreSet(state, *store);
}
BENCHMARK(BM_SelfCheckedKeyStorageSet);

void BM_NewSystemOperationInfo(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(Storage::NewSystemOperationInfo(L"Bench::Set"));
}
BENCHMARK(BM_NewSystemOperationInfo);

} // namespace
