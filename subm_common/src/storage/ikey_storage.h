#pragma once

#include "storage/notify_struct.h"
#include "storage/operation_info.h"
#include "storage/value_base.h"

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace Storage {

using KeyValue = std::pair<std::wstring, ValuePtr>;
using KeyValueList = std::vector<KeyValue>;
using ValueList = std::vector<ValuePtr>;
// Called with the changes of one operation, on the thread that made them.
using ChangeHandler = std::function<void(const NotifyList&)>;
// Returns false to end the walk.
using ForEachFunction = std::function<bool(const std::wstring& key, ValuePtr value)>;
// Slot number times 4 plus the kind: 0 all changes, 1 a type, 3 a key.
using SubscriptionHandle = uint64_t;

// A map from key to stored value that reports every change to its subscribers. A null value deletes.
// Implementations take no lock: one thread uses a store at a time.
class IKeyStorage {
public:
    virtual ~IKeyStorage() = default;

    virtual ValuePtr Get(const std::wstring& key) = 0;
    // Both append in key order and return whether out is non-empty afterwards.
    virtual bool GetByType(ValueList& out, const std::wstring& typeId) = 0;
    // Built on this object's own ForEach.
    virtual bool GetEntriesByType(KeyValueList& out, const std::wstring& typeId);
    virtual void Set(const std::wstring& key, ValuePtr value, OperationInfoPtr operation) = 0;
    // One notification pass for all entries.
    virtual void SetMany(KeyValueList entries, OperationInfoPtr operation) = 0;
    // Stores without notifying anybody; a null value is ignored.
    virtual void SetSilently(const std::wstring& key, ValuePtr value) = 0;
    virtual SubscriptionHandle SubscribeKey(const std::wstring& key, ChangeHandler handler) = 0;
    virtual SubscriptionHandle SubscribeType(const std::wstring& typeId, ChangeHandler handler) = 0;
    virtual SubscriptionHandle SubscribeAll(ChangeHandler handler) = 0;
    virtual bool Unsubscribe(SubscriptionHandle handle) = 0;
    virtual uint64_t Count() = 0;
    virtual bool IsEmpty() = 0;
    // Forgets all values and all subscriptions without notifying.
    virtual void Clear() = 0;
    // Deletes every key with notification.
    virtual void DeleteAllValues() = 0;
    // Calls f for every key in key order until it returns false. f must not be empty.
    virtual void ForEach(const ForEachFunction& f) = 0;
};

} // namespace Storage
