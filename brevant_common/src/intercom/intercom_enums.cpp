/*
 * Translates the intercom's numeric codes to names and back. Six of the enumerations keep their
 * pairs in a cmn::EnumNames table, which also decides what an unknown number or name yields. Peer
 * types and servers use plain arrays instead, and their functions here map whatever they do not
 * know to 0.
 */
#include "intercom/intercom_enums.h"

#include "cmn/enum_names.h"

namespace BrevantCommon {
namespace {

// Built before main, as the first use may come from static initialisation elsewhere.
const cmn::EnumNames& AbonentTypeNames() {
    static const cmn::EnumNames names{
        {0, L"Abonent"}, {1, L"Group"}, {2, L"GatewayChannel"}, {3, L"GroupByOperator"}};
    return names;
}
const cmn::EnumNames& VoiceStateNames() {
    static const cmn::EnumNames names{{0, L"Off"}, {1, L"Listen"}, {2, L"Speak"}, {3, L"Dialog"}};
    return names;
}
const cmn::EnumNames& PartnerStatusNames() {
    static const cmn::EnumNames names{{0, L"NetDisconnected"}, {1, L"NetConnected"}};
    return names;
}
const cmn::EnumNames& CellTypeNames() {
    static const cmn::EnumNames names{{0, L"Regular"}, {1, L"Enforced"}, {2, L"PreAssigned"}};
    return names;
}
const cmn::EnumNames& CapsNames() {
    static const cmn::EnumNames names{{0, L"WithControl"}, {1, L"WithoutControl"}};
    return names;
}
const cmn::EnumNames& TestModeNames() {
    static const cmn::EnumNames names{{0, L"Off"},          {1, L"Tone"},       {2, L"Loop"},
                                      {3, L"LoopAndTone"},  {4, L"LoopBack"},   {5, L"Tone2"},
                                      {6, L"LoopAndTone2"}, {7, L"ToneServer"}, {8, L"Tone2Server"},
                                      {9, L"ToneAll"},      {10, L"Tone2All"},  {255, L"NotSet"}};
    return names;
}

// The comma operator calls each table function in turn and yields the final true. A new table has
// to be added to this list, or it is built only on its first use.
[[maybe_unused]] const bool kTablesBuilt = (AbonentTypeNames(), VoiceStateNames(), PartnerStatusNames(),
                                            CellTypeNames(), CapsNames(), TestModeNames(), true);

// The index is not checked here, so callers must keep it within 0 to 4.
const std::wstring& PeerName(int32_t v) {
    static const std::wstring names[] = {L"None", L"PX440", L"Desktop", L"PX410", L"PX520"};
    return names[v];
}
const std::wstring& ServerName(int32_t v) {
    static const std::wstring names[] = {L"A", L"B"};
    return names[v];
}

} // namespace

const std::wstring& IntercomAbonentTypeToString(int32_t v) {
    return AbonentTypeNames().ToString(v);
}
int32_t IntercomAbonentTypeFromString(const std::wstring& n) {
    return AbonentTypeNames().FromString(n);
}
const std::wstring& VoiceStateToString(int32_t v) {
    return VoiceStateNames().ToString(v);
}
int32_t VoiceStateFromString(const std::wstring& n) {
    return VoiceStateNames().FromString(n);
}
const std::wstring& PartnerStatusToString(int32_t v) {
    return PartnerStatusNames().ToString(v);
}
int32_t PartnerStatusFromString(const std::wstring& n) {
    return PartnerStatusNames().FromString(n);
}
const std::wstring& CellTypeToString(int32_t v) {
    return CellTypeNames().ToString(v);
}
int32_t CellTypeFromString(const std::wstring& n) {
    return CellTypeNames().FromString(n);
}
const std::wstring& CapsToString(int32_t v) {
    return CapsNames().ToString(v);
}
int32_t CapsFromString(const std::wstring& n) {
    return CapsNames().FromString(n);
}
const std::wstring& TestModeToString(int32_t v) {
    return TestModeNames().ToString(v);
}
int32_t TestModeFromString(const std::wstring& n) {
    return TestModeNames().FromString(n);
}

const std::wstring& PeerTypeToString(int32_t v) {
    // Values outside 1 to 4 share the name at index 0, so both 5 and -1 give "None".
    return PeerName(v >= 1 && v <= 4 ? v : 0);
}

int32_t PeerTypeFromString(const std::wstring& n) {
    // Starts at 1, as "None" and unknown names both end in the 0 below. The match is exact,
    // including case.
    for (int32_t v = 1; v <= 4; ++v) {
        if (n == PeerName(v))
            return v;
    }
    return 0;
}

const std::wstring& ActiveServerToString(int32_t v) {
    // Every value but 1 gives "A", so 7 becomes "A" and reads back as 0.
    return ServerName(v == 1 ? 1 : 0);
}
int32_t ActiveServerFromString(const std::wstring& n) {
    // Only an exact "B" gives 1; an empty or unknown name counts as server A.
    return n == ServerName(1) ? 1 : 0;
}

} // namespace BrevantCommon
