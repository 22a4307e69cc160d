/*
 * Turns intercom records into JSON objects and back, and orders abonent keys. Each record hands
 * its nested record to that record's own methods, and the enum tables turn numbers into names, so
 * the JSON carries texts. PartnerInfo alone can refuse a source by returning false;
 * ConversationInfo accepts that and goes on with an empty partner.
 */
#include "intercom/intercom_records.h"

#include "json/key_order.h"
#include "json/value.h"

namespace BrevantCommon {

// A negative Type sorts last: -1 compares as 4294967295 and so comes after GroupByOperator (3).
bool operator<(const IntercomAbonentRef& a, const IntercomAbonentRef& b) {
    const auto ta = static_cast<uint32_t>(a.Type), tb = static_cast<uint32_t>(b.Type);
    if (ta != tb)
        return ta < tb;
    return JSON::Utf16KeyLess{}(a.Id, b.Id);
}

void IntercomAbonentRef::Clear() {
    Type = Abonent;
    Id.clear();
}

void IntercomAbonentRef::ToJson(JSON::Value& target) const {
    target.Reset();
    target.Item(L"Type").SetString(IntercomAbonentTypeToString(Type));
    target.Item(L"Id").SetString(Id);
}

bool IntercomAbonentRef::FromJson(const JSON::Value& source) {
    Type = IntercomAbonentTypeFromString(source.GetString(L"Type", L"Abonent"));
    Id = source.GetString(L"Id", L"");
    return true;
}

void PartnerInfo::Clear() {
    Ref.Clear();
    Name.clear();
    CellType = static_cast<int32_t>(CellType::Regular);
    Caps = static_cast<int32_t>(Caps::WithoutControl);
}

void PartnerInfo::ToJson(JSON::Value& target) const {
    Ref.ToJson(target.Item(L"Ref"));
    target.Item(L"Name").SetString(Name);
    target.Item(L"CellType").SetString(CellTypeToString(CellType));
    target.Item(L"Caps").SetString(CapsToString(Caps));
}

bool PartnerInfo::FromJson(const JSON::Value& source) {
    // The lookup comes before the first assignment, which is what leaves the record unchanged on
    // failure.
    const JSON::Value* ref = source.FindItem(L"Ref");
    if (!ref)
        return false;
    Ref.FromJson(*ref);
    Name = source.GetString(L"Name", L"");
    CellType = CellTypeFromString(source.GetString(L"CellType", L"Regular"));
    Caps = CapsFromString(source.GetString(L"Caps", L"WithoutControl"));
    return true;
}

void ConversationInfo::ToJson(JSON::Value& target) const {
    target.Reset();
    PartnerInfo.ToJson(target.Item(L"PartnerInfo"));
    target.Item(L"SelfState").SetString(VoiceStateToString(SelfState));
    target.Item(L"PartnerState").SetString(VoiceStateToString(PartnerState));
    target.Item(L"PartnerStatus").SetString(PartnerStatusToString(PartnerStatus));
}

bool ConversationInfo::FromJson(const JSON::Value& source) {
    // PartnerInfo.FromJson leaves its record alone when "Ref" is missing, so without this clearing
    // a reused ConversationInfo would keep the previous partner.
    PartnerInfo.Clear();
    if (const JSON::Value* partner = source.FindItem(L"PartnerInfo"))
        PartnerInfo.FromJson(*partner);
    SelfState = VoiceStateFromString(source.GetString(L"SelfState", L"Off"));
    PartnerState = VoiceStateFromString(source.GetString(L"PartnerState", L"Off"));
    PartnerStatus = PartnerStatusFromString(source.GetString(L"PartnerStatus", L"NetDisconnected"));
    return true;
}

} // namespace BrevantCommon
