#pragma once

#include "intercom/intercom_records.h"
#include "storage/value.h"

#include <cstdint>
#include <map>
#include <string>

namespace BrvDesktop {

// The operator's list order and favourite flag for one abonent.
struct AbonentLocalInfo {
    int32_t OrderIdx = 0;
    bool IsFavorite = false;
    friend bool operator==(const AbonentLocalInfo&, const AbonentLocalInfo&) = default;
};

// Per abonent reference, the operator's own data about its cell.
struct AbonentsLocalData {
    std::map<BrevantCommon::IntercomAbonentRef, AbonentLocalInfo> Data;

    // {"AbonentsData": [{"Ref": ..., "LocalInfo": {...}}, ...]} in map order.
    void ToJson(JSON::Value& target) const;
    // Fails when "AbonentsData" is not an array or one element is not a full entry.
    bool FromJson(const JSON::Value& source);
    friend bool operator==(const AbonentsLocalData&, const AbonentsLocalData&) = default;
};

inline constexpr wchar_t AbonentsLocalDataTypeId[] = L"AbonentsLocalData";
const std::wstring& AbonentsLocalDataKey();
using AbonentsLocalDataValue = Storage::Value<AbonentsLocalData, AbonentsLocalDataTypeId>;

} // namespace BrvDesktop
