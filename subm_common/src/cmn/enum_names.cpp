/*
 * Fills a map for each direction in the constructor; lookups that miss return a fallback.
 */
#include "cmn/enum_names.h"

namespace cmn {

EnumNames::EnumNames(std::initializer_list<std::pair<const int32_t, std::wstring>> pairs) {
    for (const auto& p : pairs)
        _names.insert(p);
    // Walked in unsigned order, and emplace keeps the first entry: if 1 and -1 share a name, it
    // reads as 1.
    for (const auto& [value, name] : _names)
        _values.emplace(name, value);
}

const std::wstring& EnumNames::ToString(int32_t value) const {
    const auto it = _names.find(value);
    return it != _names.end() ? it->second : _defaultName;
}

int32_t EnumNames::FromString(const std::wstring& name) const {
    const auto it = _values.find(name);
    return it != _values.end() ? it->second : 0;
}

} // namespace cmn
