#pragma once

#include "storage/ikey_storage.h"
#include "storage/value_base.h"

#include <memory>
#include <string>

namespace Storage {

// Typed access to stored values. Stored is a Storage::Value of a record; a value of another type id
// reads as none.
template <typename Stored> std::shared_ptr<const Stored> ValueCast(const ValuePtr& value) {
    if (!value || value->GetTypeId() != Stored::kTypeId)
        return nullptr;
    return std::dynamic_pointer_cast<const Stored>(value);
}

template <typename Stored>
std::shared_ptr<const Stored> GetValue(IKeyStorage& storage, const std::wstring& key) {
    return ValueCast<Stored>(storage.Get(key));
}

// A new value of the type made through the registry; none when the type is not registered.
template <typename Stored> std::shared_ptr<Stored> CreateValue() {
    std::unique_ptr<ValueBase> made = ValueBase::CreateByType(Stored::kTypeId);
    auto* typed = dynamic_cast<Stored*>(made.get());
    if (!typed)
        return nullptr;
    made.release();
    return std::shared_ptr<Stored>(typed);
}

template <typename Stored>
void SetValue(IKeyStorage& storage, const std::wstring& key, std::shared_ptr<const Stored> value,
              OperationInfoPtr operation) {
    storage.Set(key, std::move(value), std::move(operation));
}

// Enters Stored in the type registry with a factory of new default records.
template <typename Stored> void RegisterValueType() {
    ValueBase::RegisterType(Stored::kTypeId, [] { return std::make_unique<Stored>(); });
}

} // namespace Storage
