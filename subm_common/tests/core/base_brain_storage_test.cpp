/*
 * Checks how a hub wires its key store to the filer and the logger, and how it takes them apart
 * again. FakeFiler and FakeLogger write into one shared call list, so the order across both can be
 * compared. The hub's constructor adds the storage, reloads it and then starts the logger; its
 * destruction detaches the logger and removes the storage. The fixture owns the filer, so its
 * records can still be read after the hub is gone.
 */
#include "core/base_brain.h"
#include "storage/test_records.h"
#include "support/hub_config.h"
#include "support/temp_dir.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

namespace {

// Stands in for the key-file filer: records the calls, loads one value on Reload, and like the real
// writer thread may call the store through the accessor while the hub is being destroyed.
class FakeFiler final : public Storage::IKeyStorageFiler {
public:
    int64_t AddStorage(std::shared_ptr<Storage::IKeyStorage> notifier, const std::wstring& storageDirectory,
                       const std::wstring& backupDirectory, const std::wstring& editDirectory,
                       std::shared_ptr<Storage::IKeyStorage> accessor) override {
        calls.push_back(L"AddStorage");
        this->notifier = notifier;
        this->accessor = accessor;
        directories = {storageDirectory, backupDirectory, editDirectory};
        // The handler keeps a plain pointer to this filer, so the filer must outlive changes to
        // the store. Each change is recorded as the key with + for a new value or - for a removal.
        notifier->SubscribeAll([this](const Storage::NotifyList& list) {
            for (const Storage::NotifyStruct& r : list)
                changes.push_back(r.key + (r.newValue ? L"+" : L"-"));
        });
        // An arbitrary index that the hub must hand back in Reload and RemoveStorage, where it
        // shows up in the recorded calls.
        return 3;
    }
    void RemoveStorage(int64_t storageIndex) override {
        calls.push_back(L"RemoveStorage " + std::to_wstring(storageIndex));
        // Waits for the writer, so removal cannot finish while a call through the accessor is
        // still blocked.
        if (writer.joinable())
            writer.join();
    }
    void SetArchiver(std::shared_ptr<Storage::IKeyStorageArchiver>) override {}
    void SetBackupSettings(const Storage::BackupSettings&) override {}
    void ExcludeKey(int64_t, const std::wstring&) override {}
    void SetDeferredCommit(bool) override {}
    void ClearAllFiles() override {}
    bool ClearFiles(int64_t) override { return false; }
    void ReloadAll() override {}
    bool Reload(int64_t storageIndex) override {
        calls.push_back(L"Reload " + std::to_wstring(storageIndex));
        // Stored without a notification, so loading leaves no entry in changes.
        notifier->SetSilently(L"Loaded", test::MakeCounter(1));
        return true;
    }
    void SaveAll() override {}
    bool Save(int64_t) override { return false; }
    void WaitIdle() override {}

    std::vector<std::wstring> calls;
    std::vector<std::wstring> directories;
    std::vector<std::wstring> changes;
    std::shared_ptr<Storage::IKeyStorage> notifier;
    std::shared_ptr<Storage::IKeyStorage> accessor;
    std::thread writer;
};

class FakeLogger final : public Storage::IKeyStorageLogger {
public:
    // The list belongs to the filer, which must still exist when Start is called.
    explicit FakeLogger(std::vector<std::wstring>* calls) : _calls(calls) {}
    void Start(Core::BaseBrain* hub, std::shared_ptr<Storage::IKeyStorage> store,
               const std::wstring& directory) override {
        _calls->push_back(L"Logger " + directory);
        this->hub = hub;
        this->store = store;
    }
    // The hub pointer is not owned, so it has to be dropped before the hub is destroyed.
    void DetachHub() override { hub = nullptr; }

    Core::BaseBrain* hub = nullptr;
    std::shared_ptr<Storage::IKeyStorage> store;

private:
    std::vector<std::wstring>* _calls;
};

class BaseBrainStorageTest : public ::testing::Test {
protected:
    // The detour through sub shows which directories the hub resolves. Each test creates sub
    // first, so that the path exists.
    Core::BaseBrainConfig Config() { return test::HubConfigIn(_dir.WPath() + L"/sub/.."); }

    test::TempDir _dir;
    std::shared_ptr<FakeFiler> _filer = std::make_shared<FakeFiler>();
};

TEST_F(BaseBrainStorageTest, HandsTheStoreToFilerAndLoggerInOrder) {
    std::filesystem::create_directory(_dir.File("sub"));
    auto logger = std::make_shared<FakeLogger>(&_filer->calls);
    auto hub = std::make_unique<Core::BaseBrain>(Config(), Core::StorageServices{_filer, logger});

    // Loading comes before the logger starts, so the logger is handed a store that already has its
    // values.
    EXPECT_EQ(_filer->calls, (std::vector<std::wstring>{L"AddStorage", L"Reload 3",
                                                        L"Logger " + _dir.WFile(L"operation_log")}));
    EXPECT_EQ(_filer->notifier, hub->_keyStorage);
    // The accessor is the proxy, which sends calls through the hub's queue, while the notifier is
    // the store itself.
    EXPECT_EQ(_filer->accessor, hub->_keyStorageProxy);
    EXPECT_EQ(_filer->directories[0], _dir.WFile(L"storage"));
    EXPECT_EQ(_filer->directories[1], _dir.WFile(L"storage/backup"));
    // The edit directory keeps the path as it was given, unlike the two before it, where sub/..
    // has been resolved.
    EXPECT_EQ(_filer->directories[2], _dir.WPath() + L"/sub/../storage-edit");
    EXPECT_EQ(logger->hub, hub.get());
    EXPECT_EQ(logger->store, hub->_keyStorage);
    EXPECT_TRUE(hub->_keyStorage->Get(L"Loaded"));
    EXPECT_TRUE(_filer->changes.empty());

    hub->Deinit();
    hub.reset();
    EXPECT_EQ(_filer->calls.back(), L"RemoveStorage 3");
    EXPECT_EQ(logger->hub, nullptr);
}

TEST_F(BaseBrainStorageTest, ClearFlagEmptiesLoadedStoreThenInitialValuesAreStored) {
    std::filesystem::create_directory(_dir.File("sub"));
    Core::BaseBrainConfig config = Config();
    config.clearStorage = true;
    config.initialValues = {{L"First", test::MakeCounter(2)}, {L"Second", test::MakeLabel(L"s")}};
    auto hub = std::make_unique<Core::BaseBrain>(config, Core::StorageServices{_filer, nullptr});
    // Loaded- proves that the value was loaded and then cleared with a notification, and that the
    // initial values came after it in the order of the config.
    EXPECT_EQ(_filer->changes, (std::vector<std::wstring>{L"Loaded-", L"First+", L"Second+"}));
    EXPECT_FALSE(hub->_keyStorage->Get(L"Loaded"));
    EXPECT_EQ(hub->_keyStorage->Count(), 2u);
}

TEST_F(BaseBrainStorageTest, DestructionReleasesWriterWaitingOnTheProxyBeforeRemovingTheStorage) {
    std::filesystem::create_directory(_dir.File("sub"));
    auto hub = std::make_unique<Core::BaseBrain>(Config(), Core::StorageServices{_filer, nullptr});
    std::atomic<bool> returned{false};
    // The hub never starts, so the call can only wait in the queue until the hub goes away.
    _filer->writer = std::thread([&] {
        // Blocks this thread until the queued call is carried out or given up.
        _filer->accessor->Set(L"FromInbox", test::MakeCounter(5), nullptr);
        returned = true;
    });
    // The hub has to give up the queued call before it calls RemoveStorage. In the other order,
    // RemoveStorage would join a writer that is still waiting, and neither would end.
    hub.reset();
    EXPECT_TRUE(returned);
    // The call was released without being carried out, so FromInbox did not reach the store.
    EXPECT_TRUE(_filer->changes.empty());
}

} // namespace
