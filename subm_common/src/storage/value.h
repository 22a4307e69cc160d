#pragma once

#include "storage/value_base.h"

namespace Storage {

// A record stored as a value: Record must be default-constructible and have
// "void ToJson(JSON::Value&) const" and "bool FromJson(const JSON::Value&)". TypeId is the address of
// the record type's type-id constant, a process-wide wide string. On a value, ToJson with a key and
// FromJson are the envelope's; ToJson without one is the record's.
template <typename Record, const wchar_t* TypeId> class Value : public ValueBase, public Record {
public:
    static constexpr const wchar_t* kTypeId = TypeId;

    Value() : ValueBase(TypeId) {}
    explicit Value(const Record& record) : ValueBase(TypeId), Record(record) {}

    using Record::ToJson;
    using ValueBase::FromJson;
    using ValueBase::ToJson;

    void Serialize(JSON::Value& out) const override { static_cast<const Record&>(*this).ToJson(out); }
    bool Deserialize(const JSON::Value& in) override { return static_cast<Record&>(*this).FromJson(in); }
};

} // namespace Storage
