/*
 * Converts stored values to JSON envelopes and back, using a registry of factories to find the
 * class for a type id. Writing goes from ToString through ToJson to the record's Serialize.
 * Reading goes from CreateFromText through CreateFromJson, which has CreateByType make an empty
 * value and FromJson fill it.
 */
#include "storage/value_base.h"

#include "json/key_order.h"
#include "json/parsing_builder.h"
#include "text/utf8.h"

#include <map>

namespace Storage {

const wchar_t* const kEnvelopeKey = L"key";
const wchar_t* const kEnvelopeType = L"type";
const wchar_t* const kEnvelopeValue = L"value";

namespace {

using Registry = std::map<std::wstring, ValueBase::Factory, JSON::Utf16KeyLess>;

// Made by the first registration (before main) and never freed, so static destructors of any order
// may still unregister.
Registry* g_registry = nullptr;

} // namespace

void ValueBase::ToJson(JSON::Value& out, const std::wstring* key) const {
    // Starts from a blank value, so a reused out cannot keep an old "key" when none is given.
    out.Reset();
    out.Item(kEnvelopeType).SetString(_typeId);
    if (key)
        out.Item(kEnvelopeKey).SetString(*key);
    Serialize(out.Item(kEnvelopeValue));
}

std::string ValueBase::ToString(const std::wstring* key) const {
    std::wstring text;
    // Only JSON exceptions become an empty result; others reach the caller.
    try {
        JSON::Value envelope;
        ToJson(envelope, key);
        envelope.ToText(text);
    } catch (const JSON::Exception&) {
        return std::string();
    }
    return cmn::ToUtf8(text);
}

bool ValueBase::FromJson(const JSON::Value& in) {
    if (in.GetType() != JSON::ValueType::Object)
        return false;
    if (in.GetString(kEnvelopeType, std::wstring()) != _typeId)
        return false;
    // A failed Deserialize may leave some fields already set, so a value for which this returns
    // false should be discarded, as CreateFromJson does.
    try {
        return Deserialize(in.ConstItem(kEnvelopeValue));
    } catch (...) {
        return false;
    }
}

void ValueBase::RegisterType(const std::wstring& typeId, Factory factory) {
    // Created on first use because registrations run during static initialisation, whose order
    // across source files is not fixed.
    if (!g_registry)
        g_registry = new Registry;
    (*g_registry)[typeId] = std::move(factory);
}

void ValueBase::UnregisterType(const std::wstring& typeId) {
    if (g_registry)
        g_registry->erase(typeId);
}

std::unique_ptr<ValueBase> ValueBase::CreateByType(const std::wstring& typeId) {
    if (!g_registry)
        return nullptr;
    const auto it = g_registry->find(typeId);
    // Calling an empty std::function would throw, so it counts as not registered.
    if (it == g_registry->end() || !it->second)
        return nullptr;
    return it->second();
}

std::unique_ptr<ValueBase> ValueBase::CreateFromJson(const JSON::Value& json, std::wstring* key) {
    const std::wstring type = json.GetString(kEnvelopeType, std::wstring());
    if (type.empty())
        return nullptr;
    std::unique_ptr<ValueBase> value = CreateByType(type);
    // FromJson compares the type again, with the new value's own id: a factory registered under
    // "a" that makes values of type "b" ends in null here.
    if (!value || !value->FromJson(json))
        return nullptr;
    // Written only on success; after a null result the caller's string is unchanged.
    if (key)
        *key = json.GetString(kEnvelopeKey, std::wstring());
    return value;
}

std::unique_ptr<ValueBase> ValueBase::CreateFromText(const std::string& utf8, std::wstring* key) {
    JSON::Value parsed;
    try {
        if (!JSON::ParseUtf8Text(utf8, &parsed))
            return nullptr;
    } catch (...) {
        return nullptr;
    }
    return CreateFromJson(parsed, key);
}

} // namespace Storage
