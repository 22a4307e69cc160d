/*
 * Checks that a store which knows its thread logs a report when another thread calls it, yet still
 * serves that call. Each test installs the log capture before it creates the store, calls the
 * store directly or through OnOtherThread, and then counts kReport in the capture. The check is
 * off until SetStorageQueueThreadId gets a nonzero id.
 */
#include "storage/key_storage_self_check.h"

#include "platform/current_thread.h"
#include "storage/test_records.h"
#include "support/log_capture.h"

#include <gtest/gtest.h>
#include <thread>

namespace {

// Has to match the text the store logs: after a change of wording there, the tests that expect 0
// would still pass and only those that expect 1 would fail.
constexpr wchar_t kReport[] = L"_storageQueueThreadId == cur_thread_id";

// Joins before returning, so what f wrote can be read without a lock.
template <typename F> void OnOtherThread(F&& f) {
    std::thread t(std::forward<F>(f));
    t.join();
}

TEST(KeyStorageSelfCheck, CheckOffReportsNothing) {
    test::LogCapture capture;
    auto store = Storage::KeyStorageSelfCheck::Create();
    OnOtherThread([&] { store->Set(L"A", test::MakeCounter(1), nullptr); });
    EXPECT_EQ(test::CountOf(store->Get(L"A")), 1);
    EXPECT_EQ(capture.Count(kReport), 0u);
}

TEST(KeyStorageSelfCheck, OtherThreadIsReportedAndServed) {
    test::LogCapture capture;
    auto store = Storage::KeyStorageSelfCheck::Create();
    store->SetStorageQueueThreadId(static_cast<int32_t>(os::GetCurrentThreadId()));
    store->Set(L"A", test::MakeCounter(5), nullptr);
    EXPECT_EQ(capture.Count(kReport), 0u);

    Storage::ValuePtr read;
    OnOtherThread([&] { read = store->Get(L"A"); });
    ASSERT_TRUE(read);
    EXPECT_EQ(test::CountOf(read), 5);
    EXPECT_EQ(capture.Count(kReport), 1u);
}

TEST(KeyStorageSelfCheck, EntriesByTypeChecksOnce) {
    test::LogCapture capture;
    auto store = Storage::KeyStorageSelfCheck::Create();
    store->Set(L"A", test::MakeCounter(1), nullptr);
    store->Set(L"B", test::MakeCounter(2), nullptr);
    store->SetStorageQueueThreadId(static_cast<int32_t>(os::GetCurrentThreadId()));
    Storage::KeyValueList entries;
    OnOtherThread([&] { store->GetEntriesByType(entries, L"Counter"); });
    EXPECT_EQ(entries.size(), 2u);
    // Two entries match but one report is expected: the check belongs to the outer call, not to
    // each entry it visits.
    EXPECT_EQ(capture.Count(kReport), 1u);
}

TEST(KeyStorageSelfCheck, ZeroSwitchesTheCheckOff) {
    test::LogCapture capture;
    auto store = Storage::KeyStorageSelfCheck::Create();
    store->SetStorageQueueThreadId(static_cast<int32_t>(os::GetCurrentThreadId()));
    store->SetStorageQueueThreadId(0);
    OnOtherThread([&] { store->Count(); });
    EXPECT_EQ(capture.Count(kReport), 0u);
}

} // namespace
