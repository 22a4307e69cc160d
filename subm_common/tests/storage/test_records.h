/*
 * Supplies two small record types, helpers that build and read them as store values, and a guard
 * that makes them known to the type registry. Code that turns stored JSON back into values needs
 * the guard alive; tests that stay in memory do not.
 */
#pragma once

#include "json/value.h"
#include "storage/value.h"

#include <memory>
#include <string>

namespace test {

// A small record for store tests: "count" is read with AsInt, so a "count" of another type throws.
struct Counter {
    int32_t count = 0;
    std::wstring note;

    void ToJson(JSON::Value& out) const {
        out.Item(L"count").SetInt(count);
        out.Item(L"note").SetString(note);
    }
    bool FromJson(const JSON::Value& in) {
        count = in.ConstItem(L"count").AsInt();
        // A missing note keeps the current one.
        note = in.GetString(L"note", note);
        return true;
    }
};

struct Label {
    std::wstring text;

    void ToJson(JSON::Value& out) const { out.Item(L"text").SetString(text); }
    bool FromJson(const JSON::Value& in) {
        text = in.GetString(L"text", text);
        // Empty or missing text makes the read fail, which gives tests a record that can be
        // refused without an exception.
        return !text.empty();
    }
};

// Inline gives the array one address in the whole program, so CounterValue is the same type in
// every source file.
inline constexpr wchar_t kCounterTypeId[] = L"Counter";
inline constexpr wchar_t kLabelTypeId[] = L"Label";
using CounterValue = Storage::Value<Counter, kCounterTypeId>;
using LabelValue = Storage::Value<Label, kLabelTypeId>;

inline Storage::ValuePtr MakeCounter(int32_t count, const std::wstring& note = std::wstring()) {
    auto value = std::make_shared<CounterValue>();
    value->count = count;
    value->note = note;
    return value;
}

inline Storage::ValuePtr MakeLabel(const std::wstring& text) {
    auto value = std::make_shared<LabelValue>();
    value->text = text;
    return value;
}

inline int32_t CountOf(const Storage::ValuePtr& value) {
    // The value must not be null. Another record type throws std::bad_cast.
    return dynamic_cast<const CounterValue&>(*value).count;
}

// Registers both record types for the life of the object.
class RegisteredTestTypes {
public:
    RegisteredTestTypes() {
        Storage::ValueBase::RegisterType(kCounterTypeId, [] { return std::make_unique<CounterValue>(); });
        Storage::ValueBase::RegisterType(kLabelTypeId, [] { return std::make_unique<LabelValue>(); });
    }
    ~RegisteredTestTypes() {
        Storage::ValueBase::UnregisterType(kCounterTypeId);
        Storage::ValueBase::UnregisterType(kLabelTypeId);
    }
    // A copy would unregister the types when destroyed, while the first object still needs them.
    RegisteredTestTypes(const RegisteredTestTypes&) = delete;
    RegisteredTestTypes& operator=(const RegisteredTestTypes&) = delete;
};

} // namespace test
