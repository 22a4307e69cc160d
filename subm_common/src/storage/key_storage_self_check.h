#pragma once

#include "storage/ikey_storage.h"

#include <atomic>
#include <cstdint>
#include <memory>

namespace Storage {

// Wraps the in-memory store and writes "_storageQueueThreadId == cur_thread_id" to the default log for
// every call from a thread other than the allowed one; the call is carried out anyway. The allowed
// thread is set by the hub when its thread starts and cleared (0, no check) by its Stop.
class KeyStorageSelfCheck final : public IKeyStorage {
public:
    static std::shared_ptr<KeyStorageSelfCheck> Create();
    explicit KeyStorageSelfCheck(std::shared_ptr<IKeyStorage> inner) : _inner(std::move(inner)) {}

    // 0 switches the check off.
    void SetStorageQueueThreadId(int32_t threadId) { _storageQueueThreadId = threadId; }

    ValuePtr Get(const std::wstring& key) override;
    bool GetByType(ValueList& out, const std::wstring& typeId) override;
    void Set(const std::wstring& key, ValuePtr value, OperationInfoPtr operation) override;
    void SetMany(KeyValueList entries, OperationInfoPtr operation) override;
    void SetSilently(const std::wstring& key, ValuePtr value) override;
    SubscriptionHandle SubscribeKey(const std::wstring& key, ChangeHandler handler) override;
    SubscriptionHandle SubscribeType(const std::wstring& typeId, ChangeHandler handler) override;
    SubscriptionHandle SubscribeAll(ChangeHandler handler) override;
    bool Unsubscribe(SubscriptionHandle handle) override;
    uint64_t Count() override;
    bool IsEmpty() override;
    void Clear() override;
    void DeleteAllValues() override;
    void ForEach(const ForEachFunction& f) override;

private:
    void CheckThread();

    std::shared_ptr<IKeyStorage> _inner;
    std::atomic<int32_t> _storageQueueThreadId{0};
};

} // namespace Storage
