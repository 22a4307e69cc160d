#pragma once

#include <cstdint>
#include <initializer_list>
#include <map>
#include <string>
#include <utility>

namespace cmn {

// A two-way table between the values of one enumeration and their names. Built once at start-up and
// only read afterwards, so any thread may use it. A value outside the table has the empty name; a
// name outside it reads as 0. Of two values with one name, the smaller wins.
class EnumNames {
public:
    EnumNames(std::initializer_list<std::pair<const int32_t, std::wstring>> pairs);

    const std::wstring& ToString(int32_t value) const;
    int32_t FromString(const std::wstring& name) const;

private:
    struct UnsignedLess {
        bool operator()(int32_t a, int32_t b) const {
            return static_cast<uint32_t>(a) < static_cast<uint32_t>(b);
        }
    };
    std::map<int32_t, std::wstring, UnsignedLess> _names;
    std::map<std::wstring, int32_t> _values;
    const std::wstring _defaultName;
};

} // namespace cmn
