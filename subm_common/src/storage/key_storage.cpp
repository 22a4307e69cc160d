/*
 * Holds values in an ordered map and tells subscribers what Set, SetMany and DeleteAllValues
 * change. Set and SetMany edit the map through _Apply, which returns a numbered record; _Notify
 * then hands the records to the key, type and all-change subscribers, in that order. Key and type
 * subscriptions sit in slots with fixed numbers and are found by name through an index, so slots
 * and index must change together. Because a handler may change the store or the subscriptions, a
 * pass works on copied lists of due handlers and checks each slot again before it calls.
 */
#include "storage/key_storage.h"

#include <algorithm>

namespace Storage {

namespace {

constexpr uint64_t kKindAll = 0;
constexpr uint64_t kKindType = 1;
constexpr uint64_t kKindKey = 3;
constexpr uint64_t kKindBits = 2;

} // namespace

std::shared_ptr<KeyStorage> KeyStorage::Create() {
    return std::make_shared<KeyStorage>();
}

ValuePtr KeyStorage::Get(const std::wstring& key) {
    const auto it = _values.find(key);
    return it == _values.end() ? nullptr : it->second;
}

bool KeyStorage::GetByType(ValueList& out, const std::wstring& typeId) {
    for (const auto& [key, value] : _values) {
        if (value->GetTypeId() == typeId)
            out.push_back(value);
    }
    return !out.empty();
}

void KeyStorage::Set(const std::wstring& key, ValuePtr value, OperationInfoPtr operation) {
    std::optional<NotifyStruct> record = _Apply(key, std::move(value), operation);
    if (!record)
        return;
    const NotifyList records{std::move(*record)};
    // The span refers to the type id inside the record itself, which saves a list for a single
    // change; records outlives the call.
    _Notify(records, std::span(&records.front().typeId, 1));
}

void KeyStorage::SetMany(KeyValueList entries, OperationInfoPtr operation) {
    NotifyList records;
    records.reserve(entries.size());
    // A key that occurs twice gives two records, the second with the first one's value as its old
    // value.
    for (auto& [key, value] : entries) {
        if (std::optional<NotifyStruct> record = _Apply(key, std::move(value), operation))
            records.push_back(std::move(*record));
    }
    // A record with an empty type id names no type to notify, but it still reaches the key and
    // all-change subscribers.
    const std::vector<std::wstring> typeIds = _SortedTypeIds(records, true);
    _Notify(records, typeIds);
}

void KeyStorage::SetSilently(const std::wstring& key, ValuePtr value) {
    // Takes no sequence number, as no record is made.
    if (value)
        _values.insert_or_assign(key, std::move(value));
}

SubscriptionHandle KeyStorage::SubscribeKey(const std::wstring& key, ChangeHandler handler) {
    return _Subscribe(_keySlots, _keyIndex, key, std::move(handler), kKindKey);
}

SubscriptionHandle KeyStorage::SubscribeType(const std::wstring& typeId, ChangeHandler handler) {
    return _Subscribe(_typeSlots, _typeIndex, typeId, std::move(handler), kKindType);
}

SubscriptionHandle KeyStorage::SubscribeAll(ChangeHandler handler) {
    // An empty handler still takes its slot, so that a slot is free only after Unsubscribe.
    auto shared = std::make_shared<const ChangeHandler>(std::move(handler));
    const auto freeSlot = std::find(_allSlots.begin(), _allSlots.end(), nullptr);
    // Worked out before push_back, which can invalidate the iterator. Without a free slot the
    // search ends at size(), which is the index that push_back fills.
    const uint64_t slot = static_cast<uint64_t>(freeSlot - _allSlots.begin());
    if (freeSlot == _allSlots.end())
        _allSlots.push_back(std::move(shared));
    else
        *freeSlot = std::move(shared);
    return (slot << kKindBits) | kKindAll;
}

bool KeyStorage::Unsubscribe(SubscriptionHandle handle) {
    // Handle 23, for example, is slot 5 with kind 3, a key subscription.
    const uint64_t slot = handle >> kKindBits;
    switch (handle & ((1u << kKindBits) - 1)) {
    case kKindAll:
        if (slot >= _allSlots.size() || !_allSlots[slot])
            return false;
        _allSlots[slot].reset();
        // Just the free slots at the end are dropped. Those in between stay, because the handles
        // of later subscriptions contain their slot numbers.
        while (!_allSlots.empty() && !_allSlots.back())
            _allSlots.pop_back();
        return true;
    case kKindType:
        return _Unsubscribe(_typeSlots, _typeIndex, slot);
    default:
        return _Unsubscribe(_keySlots, _keyIndex, slot);
    }
}

// The sequence counter is not reset, so later records still get higher numbers than those reported
// before.
void KeyStorage::Clear() {
    _values.clear();
    _keySlots.clear();
    _keyIndex.clear();
    _typeSlots.clear();
    _typeIndex.clear();
    _allSlots.clear();
}

void KeyStorage::DeleteAllValues() {
    if (_values.empty())
        return;
    // One operation is shared by all the records, so subscribers can see that the deletions belong
    // together.
    const OperationInfoPtr operation = NewSystemOperationInfo(L"KeyStorage::DeleteAllValues");
    NotifyList records;
    records.reserve(_values.size());
    for (const auto& [key, value] : _values) {
        NotifyStruct& record = records.emplace_back();
        record.typeId = value->GetTypeId();
        record.key = key;
        record.oldValue = value;
        record.operationInfo = operation;
        record.sequence = ++_lastSequence;
    }
    const std::vector<std::wstring> typeIds = _SortedTypeIds(records, false);
    _Notify(records, typeIds);
    // Handlers still found the values. Only what was reported goes: a key that a handler stored anew
    // keeps its newer value.
    for (const NotifyStruct& record : records) {
        // Looked up again by key, since a handler may have deleted the entry in the meantime.
        const auto it = _values.find(record.key);
        if (it != _values.end() && it->second == record.oldValue)
            _values.erase(it);
    }
}

void KeyStorage::ForEach(const ForEachFunction& f) {
    // Steps by key, so that f may change the store without breaking the walk.
    auto it = _values.begin();
    while (it != _values.end()) {
        // A copy, because f may erase the entry and the next step still needs its key.
        const std::wstring key = it->first;
        if (!f(key, it->second))
            return;
        // Finds the first greater key whether or not the current one still exists. A key that f
        // adds further on is visited; one added before this point is not.
        it = _values.upper_bound(key);
    }
}

SubscriptionHandle KeyStorage::_Subscribe(SlotList& slots, SlotIndex& index, const std::wstring& name,
                                          ChangeHandler handler, uint64_t kind) {
    // Held by shared pointer, so that a running pass can keep the handler while its slot is freed
    // or reused.
    auto shared = std::make_shared<const ChangeHandler>(std::move(handler));
    const auto freeSlot =
        std::find_if(slots.begin(), slots.end(), [](const Slot& slot) { return !slot.handler; });
    const uint64_t slot = static_cast<uint64_t>(freeSlot - slots.begin());
    if (freeSlot == slots.end())
        slots.push_back(Slot{std::move(shared), name});
    else
        *freeSlot = Slot{std::move(shared), name};
    // Handlers of one name are called in the order of this list.
    index[name].push_back(slot);
    return (slot << kKindBits) | kind;
}

bool KeyStorage::_Unsubscribe(SlotList& slots, SlotIndex& index, uint64_t slot) {
    if (slot >= slots.size())
        return false;
    // The slot is emptied but stays in the list, so the other slot numbers remain valid.
    slots[slot].handler.reset();
    const std::wstring name = std::move(slots[slot].name);
    slots[slot].name.clear();
    const auto entry = index.find(name);
    if (entry == index.end())
        return false;
    std::vector<uint64_t>& numbers = entry->second;
    const auto pos = std::find(numbers.begin(), numbers.end(), slot);
    if (pos == numbers.end())
        return false;
    // The last handler of a name takes the index entry with it, so no empty lists are left behind.
    if (numbers.size() == 1) {
        index.erase(entry);
        return true;
    }
    *pos = numbers.back();
    // The last number has moved into the freed place: taking 2 out of 2, 5, 7 leaves 7, 5, so the
    // call order can change.
    numbers.pop_back();
    return true;
}

std::vector<KeyStorage::Due> KeyStorage::_DueHandlers(const SlotList& slots, const SlotIndex& index,
                                                      const std::wstring& name) {
    // A copy of the slot numbers and handler pointers, because the handlers may change both
    // containers while the caller goes through it.
    std::vector<Due> due;
    const auto entry = index.find(name);
    if (entry == index.end())
        return due;
    due.reserve(entry->second.size());
    for (const uint64_t slot : entry->second) {
        if (slot < slots.size() && slots[slot].handler)
            due.push_back(Due{slot, slots[slot].handler});
    }
    return due;
}

void KeyStorage::_Call(const SlotList& slots, const std::vector<Due>& due, const NotifyList& records) {
    for (const Due& entry : due) {
        // The slot may have been freed, given to another subscription or removed by Clear since
        // the list was made; comparing the pointers catches all three. An empty handler is skipped
        // because calling it would throw.
        if (entry.slot < slots.size() && slots[entry.slot].handler == entry.handler && *entry.handler)
            (*entry.handler)(records);
    }
}

std::vector<std::wstring> KeyStorage::_SortedTypeIds(const NotifyList& records, bool skipEmpty) {
    std::vector<std::wstring> typeIds;
    for (const NotifyStruct& record : records) {
        if (!skipEmpty || !record.typeId.empty())
            typeIds.push_back(record.typeId);
    }
    const JSON::Utf16KeyLess less;
    // unique removes just neighbouring duplicates, so sorting comes first: b, a, b becomes a, b.
    std::sort(typeIds.begin(), typeIds.end(), less);
    typeIds.erase(std::unique(typeIds.begin(), typeIds.end()), typeIds.end());
    return typeIds;
}

std::optional<NotifyStruct> KeyStorage::_Apply(const std::wstring& key, ValuePtr value,
                                               const OperationInfoPtr& operation) {
    NotifyStruct record;
    const auto it = _values.find(key);
    if (it != _values.end()) {
        // Saved before the map changes, as the record has to show both states.
        record.oldValue = it->second;
        if (value)
            it->second = value;
        else
            _values.erase(it);
    } else {
        // Deleting a key that is not there is no change: no record and no sequence number.
        if (!value)
            return std::nullopt;
        _values.emplace(key, value);
    }
    // A deletion is reported under the type of the deleted value, any other change under the type
    // of the new one.
    record.typeId = (value ? value : record.oldValue)->GetTypeId();
    record.key = key;
    record.newValue = std::move(value);
    record.operationInfo = operation;
    // The first record gets 1, which leaves 0 free to mean a record without a number.
    record.sequence = ++_lastSequence;
    return record;
}

void KeyStorage::_Notify(const NotifyList& records, std::span<const std::wstring> typeIds) {
    for (const NotifyStruct& record : records) {
        const std::vector<Due> due = _DueHandlers(_keySlots, _keyIndex, record.key);
        if (due.empty())
            continue;
        // A key subscriber sees just the record of its own key. A list of one record can be passed
        // on without a copy.
        if (records.size() == 1)
            _Call(_keySlots, due, records);
        else
            _Call(_keySlots, due, NotifyList{record});
    }
    for (const std::wstring& typeId : typeIds) {
        const std::vector<Due> due = _DueHandlers(_typeSlots, _typeIndex, typeId);
        if (due.empty())
            continue;
        if (typeIds.size() == 1) {
            _Call(_typeSlots, due, records);
            continue;
        }
        // With several types in the pass, each subscriber gets the records of its own type, in
        // their original order.
        NotifyList ofType;
        for (const NotifyStruct& record : records) {
            if (record.typeId == typeId)
                ofType.push_back(record);
        }
        _Call(_typeSlots, due, ofType);
    }
    // Gathered after the key and type handlers have run, so it reflects what they subscribed or
    // unsubscribed.
    std::vector<Due> due;
    due.reserve(_allSlots.size());
    for (uint64_t slot = 0; slot < _allSlots.size(); ++slot) {
        if (_allSlots[slot])
            due.push_back(Due{slot, _allSlots[slot]});
    }
    // The same check as in _Call, repeated because these slots are bare handler pointers without a
    // name.
    for (const Due& entry : due) {
        if (entry.slot < _allSlots.size() && _allSlots[entry.slot] == entry.handler && *entry.handler)
            (*entry.handler)(records);
    }
}

} // namespace Storage
