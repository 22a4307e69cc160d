/*
 * Drives the key store through _keyStorageProxy from threads other than the hub's and checks where
 * the work ends up. Values set directly through _keyStorage go in before Start, while no hub
 * thread runs; after that the calls go through the proxy. Handlers and callbacks write to locals
 * captured by reference, so a test reads those locals only after it has waited on a future. Those
 * waits are what orders the two threads, as the tests take no lock.
 */
#include "storage/key_storage_proxy.h"

#include "core/base_brain.h"
#include "platform/current_thread.h"
#include "storage/test_records.h"
#include "support/temp_dir.h"

#include <chrono>
#include <future>
#include <gtest/gtest.h>
#include <thread>

namespace {

using namespace std::chrono_literals;

class KeyStorageProxyTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(_dir.IsValid());
        Core::BaseBrainConfig config;
        config.storageDirectoryName = L"storage";
        config.editDirectoryName = L"storage-edit";
        config.baseDirectory = _dir.WPath();
        _hub = std::make_unique<Core::BaseBrain>(config, Core::StorageServices{});
    }
    // Stop comes first so that the hub thread has ended before Deinit and the release take its
    // state apart. One test has already called Stop by then, so a second Stop has to be harmless.
    void TearDown() override {
        _hub->Stop();
        _hub->Deinit();
        _hub.reset();
    }

    // Runs f on a thread of its own and returns what it returned.
    template <typename F> auto OnOtherThread(F f) {
        // The async policy forces a real thread. With the default policy f could be deferred, and
        // wait_for would then report deferred instead of ready.
        auto result = std::async(std::launch::async, std::move(f));
        EXPECT_EQ(result.wait_for(60s), std::future_status::ready);
        return result.get();
    }

    // Declared before _hub and so destroyed after it, which keeps the directory in place until the
    // hub is gone.
    test::TempDir _dir;
    std::unique_ptr<Core::BaseBrain> _hub;
};

TEST_F(KeyStorageProxyTest, CallsFromOtherThreadsRunOnTheHubThread) {
    _hub->Start();
    uint32_t handlerThread = 0;
    OnOtherThread([&] {
        _hub->_keyStorageProxy->SubscribeKey(
            L"A", [&](const Storage::NotifyList&) { handlerThread = os::GetCurrentThreadId(); });
        _hub->_keyStorageProxy->Set(L"A", test::MakeCounter(4), nullptr);
        return 0;
    });
    // No extra wait is needed here: Set through the proxy is expected to return only after its
    // handlers have run on the hub thread.
    EXPECT_EQ(handlerThread, _hub->GetHubThreadId());
    const Storage::ValuePtr read = OnOtherThread([&] { return _hub->_keyStorageProxy->Get(L"A"); });
    ASSERT_TRUE(read);
    EXPECT_EQ(test::CountOf(read), 4);
    EXPECT_EQ(OnOtherThread([&] { return _hub->_keyStorageProxy->Count(); }), 1u);

    uint32_t walkThread = 0;
    OnOtherThread([&] {
        _hub->_keyStorageProxy->ForEach([&](const std::wstring&, Storage::ValuePtr) {
            walkThread = os::GetCurrentThreadId();
            return true;
        });
        return 0;
    });
    EXPECT_EQ(walkThread, _hub->GetHubThreadId());
}

TEST_F(KeyStorageProxyTest, CallOnTheHubThreadRunsInline) {
    _hub->Start();
    std::promise<int32_t> seen;
    // This lambda already occupies the hub thread. A proxy that queued Set and waited for it would
    // never get its turn, and one that queued without waiting would leave nothing for Get to find.
    // Reading 7 straight from _keyStorage shows that Set ran in place.
    _hub->DoVoidFuncAsync([&] {
        _hub->_keyStorageProxy->Set(L"A", test::MakeCounter(7), nullptr);
        seen.set_value(test::CountOf(_hub->_keyStorage->Get(L"A")));
    });
    auto future = seen.get_future();
    ASSERT_EQ(future.wait_for(60s), std::future_status::ready);
    EXPECT_EQ(future.get(), 7);
}

TEST_F(KeyStorageProxyTest, DeleteAllValuesAndClearReachTheTarget) {
    _hub->_keyStorage->Set(L"A", test::MakeCounter(1), nullptr);
    _hub->_keyStorage->Set(L"B", test::MakeCounter(2), nullptr);
    size_t reported = 0;
    _hub->_keyStorage->SubscribeAll([&](const Storage::NotifyList& list) { reported += list.size(); });
    _hub->Start();
    OnOtherThread([&] {
        _hub->_keyStorageProxy->DeleteAllValues();
        return 0;
    });
    EXPECT_EQ(reported, 2u);
    EXPECT_TRUE(OnOtherThread([&] { return _hub->_keyStorageProxy->IsEmpty(); }));

    OnOtherThread([&] {
        _hub->_keyStorageProxy->Clear();
        _hub->_keyStorageProxy->Set(L"C", test::MakeCounter(3), nullptr);
        return 0;
    });
    // Clear drops the subscription along with the values, so storing C adds nothing and the sum
    // stays at 2 instead of reaching 3.
    EXPECT_EQ(reported, 2u);
}

TEST_F(KeyStorageProxyTest, ByTypeReadsFillTheCallersList) {
    _hub->_keyStorage->Set(L"A", test::MakeCounter(1), nullptr);
    _hub->_keyStorage->Set(L"L", test::MakeLabel(L"l"), nullptr);
    _hub->Start();
    Storage::KeyValueList entries;
    Storage::ValueList values;
    // The lists belong to the test thread, which is blocked in OnOtherThread while they are
    // filled.
    EXPECT_TRUE(OnOtherThread([&] { return _hub->_keyStorageProxy->GetEntriesByType(entries, L"Label"); }));
    EXPECT_TRUE(OnOtherThread([&] { return _hub->_keyStorageProxy->GetByType(values, L"Counter"); }));
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].first, L"L");
    EXPECT_EQ(values.size(), 1u);
}

TEST_F(KeyStorageProxyTest, CallThatIsNotRunGivesTheEmptyResult) {
    // With a value in the store, a null Get and a Count of 0 can only come from calls that were
    // not run, not from an empty store.
    _hub->_keyStorage->Set(L"A", test::MakeCounter(1), nullptr);
    _hub->Start();
    _hub->Stop();
    // The hub thread is gone: the call returns at once and changes nothing.
    EXPECT_FALSE(OnOtherThread([&] { return _hub->_keyStorageProxy->Get(L"A"); }));
    EXPECT_EQ(OnOtherThread([&] { return _hub->_keyStorageProxy->Count(); }), 0u);
    EXPECT_EQ(OnOtherThread(
                  [&] { return _hub->_keyStorageProxy->SubscribeAll([](const Storage::NotifyList&) {}); }),
              0u);
    OnOtherThread([&] {
        _hub->_keyStorageProxy->Set(L"A", nullptr, nullptr);
        return 0;
    });
    // Read past the proxy, which would answer null whether or not the Set had deleted A.
    EXPECT_TRUE(_hub->_keyStorage->Get(L"A"));
}

} // namespace
