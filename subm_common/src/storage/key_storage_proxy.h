#pragma once

#include "storage/ikey_storage.h"

#include <memory>

namespace Core {
class BaseBrain;
}

namespace Storage {

// The store for threads other than the hub thread: every call runs on the hub thread through
// Core::BaseBrain::DoVoidFuncSync while the caller waits; called on the hub thread it runs at once.
// A call that the hub does not run (stopped hub, timeout) returns the empty result. The hub owns the
// proxy and outlives it.
class KeyStorageProxy final : public IKeyStorage {
public:
    static std::shared_ptr<KeyStorageProxy> Create(std::shared_ptr<IKeyStorage> target, Core::BaseBrain* hub);
    KeyStorageProxy(std::shared_ptr<IKeyStorage> target, Core::BaseBrain* hub)
        : _hub(hub), _target(std::move(target)) {}

    ValuePtr Get(const std::wstring& key) override;
    bool GetByType(ValueList& out, const std::wstring& typeId) override;
    bool GetEntriesByType(KeyValueList& out, const std::wstring& typeId) override;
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
    // Runs op(target) on the hub thread; the operation's empty result when it did not run.
    template <typename R, typename Op> R _Run(const Op& op);
    template <typename Op> void _RunVoid(const Op& op);

    Core::BaseBrain* _hub;
    std::shared_ptr<IKeyStorage> _target;
};

} // namespace Storage
