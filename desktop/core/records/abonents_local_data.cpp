/*
 * Converts the operator's per-abonent data between a map and a JSON array. The array form lets the
 * reference be a nested value of its own, which a JSON member name, being a string, could not
 * hold.
 */
#include "records/abonents_local_data.h"

#include "json/value.h"

namespace BrvDesktop {

const std::wstring& AbonentsLocalDataKey() {
    static const std::wstring key = L"AbonentsLocalData0";
    return key;
}

void AbonentsLocalData::ToJson(JSON::Value& t) const {
    JSON::Value& list = t.Item(L"AbonentsData");
    list.SetArray();
    size_t i = 0;
    for (const auto& [ref, info] : Data) {
        JSON::Value& element = list.Item(i++);
        ref.ToJson(element.Item(L"Ref"));
        JSON::Value& local = element.Item(L"LocalInfo");
        local.Item(L"OrderIdx").SetInt(info.OrderIdx);
        local.Item(L"IsFavorite").SetBool(info.IsFavorite);
    }
}

// Reads into Data as it stands: entries already there stay unless the same reference comes again,
// and of two elements with one reference the later wins.
bool AbonentsLocalData::FromJson(const JSON::Value& s) {
    const JSON::Value* list = s.FindItem(L"AbonentsData");
    // A missing list is no error; Data is left untouched.
    if (!list)
        return true;
    if (list->GetType() != JSON::ValueType::Array)
        return false;
    for (size_t i = 0; i < list->Size(); ++i) {
        const JSON::Value& element = list->ConstItem(i);
        if (element.GetType() != JSON::ValueType::Object)
            return false;
        const JSON::Value* ref = element.FindItem(L"Ref");
        const JSON::Value* local = element.FindItem(L"LocalInfo");
        if (!ref || !local)
            return false;
        BrevantCommon::IntercomAbonentRef key;
        key.FromJson(*ref);
        // An empty LocalInfo object still makes an entry, with order 0 and not a favourite.
        Data[key] = AbonentLocalInfo{local->GetInt(L"OrderIdx", 0), local->GetBool(L"IsFavorite", false)};
    }
    return true;
}

} // namespace BrvDesktop
