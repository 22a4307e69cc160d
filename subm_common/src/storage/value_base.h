#pragma once

#include "json/value.h"

#include <functional>
#include <memory>
#include <string>

namespace Storage {

// Member names of the envelope in which a stored value travels: {"key", "type", "value"}.
extern const wchar_t* const kEnvelopeKey;
extern const wchar_t* const kEnvelopeType;
extern const wchar_t* const kEnvelopeValue;

// The base of every stored value: an immutable record and the text naming its type. Once stored, a
// value is shared as std::shared_ptr<const ValueBase> and never changed, so any thread may read it.
// The type registry is written only before main and at exit; lookups take no lock.
class ValueBase {
public:
    // Makes a new value holding a newly constructed record of one type.
    using Factory = std::function<std::unique_ptr<ValueBase>()>;

    virtual ~ValueBase() = default;
    virtual const std::wstring& GetTypeId() const { return _typeId; }
    // Writes the record's fields into out as members of an object.
    virtual void Serialize(JSON::Value& out) const = 0;
    virtual bool Deserialize(const JSON::Value& in) = 0;

    // The envelope; "key" only when a key is given.
    void ToJson(JSON::Value& out, const std::wstring* key) const;
    // The envelope as compact UTF-8 JSON; empty when it cannot be written.
    std::string ToString(const std::wstring* key) const;
    // Reads "value" when "type" equals this value's type id; false otherwise and on any exception.
    bool FromJson(const JSON::Value& in);

    // A second registration of a type id replaces the first factory.
    static void RegisterType(const std::wstring& typeId, Factory factory);
    static void UnregisterType(const std::wstring& typeId);
    // Null when the type is not registered or its factory is empty.
    static std::unique_ptr<ValueBase> CreateByType(const std::wstring& typeId);
    // Null for anything but a usable envelope of a registered type; key receives "key" (empty when
    // missing) when given.
    static std::unique_ptr<ValueBase> CreateFromJson(const JSON::Value& json, std::wstring* key);
    static std::unique_ptr<ValueBase> CreateFromText(const std::string& utf8, std::wstring* key);

protected:
    explicit ValueBase(std::wstring typeId) : _typeId(std::move(typeId)) {}
    ValueBase(const ValueBase&) = default;
    ValueBase& operator=(const ValueBase&) = default;

private:
    std::wstring _typeId;
};

using ValuePtr = std::shared_ptr<const ValueBase>;

} // namespace Storage
