#pragma once

#include "json/key_order.h"
#include "storage/ikey_storage.h"

#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace Storage {

// The in-memory store. No lock: every operation and every handler it calls runs on the calling thread
// (the hub thread while the hub runs). Handlers may change the store again (the nested change is
// notified completely before the outer pass goes on) and may subscribe or unsubscribe: a handler
// unsubscribed during a pass is not called any more, one subscribed during a pass is called from the
// next pass on.
class KeyStorage final : public IKeyStorage {
public:
    static std::shared_ptr<KeyStorage> Create();

    ValuePtr Get(const std::wstring& key) override;
    bool GetByType(ValueList& out, const std::wstring& typeId) override;
    void Set(const std::wstring& key, ValuePtr value, OperationInfoPtr operation) override;
    void SetMany(KeyValueList entries, OperationInfoPtr operation) override;
    void SetSilently(const std::wstring& key, ValuePtr value) override;
    SubscriptionHandle SubscribeKey(const std::wstring& key, ChangeHandler handler) override;
    SubscriptionHandle SubscribeType(const std::wstring& typeId, ChangeHandler handler) override;
    SubscriptionHandle SubscribeAll(ChangeHandler handler) override;
    bool Unsubscribe(SubscriptionHandle handle) override;
    uint64_t Count() override { return _values.size(); }
    bool IsEmpty() override { return _values.empty(); }
    void Clear() override;
    void DeleteAllValues() override;
    void ForEach(const ForEachFunction& f) override;

private:
    // Shared, so that a handler stays alive while it runs even when it unsubscribes itself.
    using HandlerPtr = std::shared_ptr<const ChangeHandler>;
    // A key or type subscription; free when the handler is null.
    struct Slot {
        HandlerPtr handler;
        std::wstring name;
    };
    using SlotList = std::vector<Slot>;
    using SlotIndex = std::map<std::wstring, std::vector<uint64_t>, JSON::Utf16KeyLess>;
    // A handler due in the running pass; called only while its slot still holds it.
    struct Due {
        uint64_t slot;
        HandlerPtr handler;
    };

    static SubscriptionHandle _Subscribe(SlotList& slots, SlotIndex& index, const std::wstring& name,
                                         ChangeHandler handler, uint64_t kind);
    static bool _Unsubscribe(SlotList& slots, SlotIndex& index, uint64_t slot);
    static std::vector<Due> _DueHandlers(const SlotList& slots, const SlotIndex& index,
                                         const std::wstring& name);
    static void _Call(const SlotList& slots, const std::vector<Due>& due, const NotifyList& records);
    static std::vector<std::wstring> _SortedTypeIds(const NotifyList& records, bool skipEmpty);

    // Changes the map for one entry; no record when nothing changed.
    std::optional<NotifyStruct> _Apply(const std::wstring& key, ValuePtr value,
                                       const OperationInfoPtr& operation);
    void _Notify(const NotifyList& records, std::span<const std::wstring> typeIds);

    std::map<std::wstring, ValuePtr, JSON::Utf16KeyLess> _values;
    SlotList _keySlots;
    SlotIndex _keyIndex;
    SlotList _typeSlots;
    SlotIndex _typeIndex;
    std::vector<HandlerPtr> _allSlots;
    uint64_t _lastSequence = 0;
};

} // namespace Storage
