/*
 * Supplies the demo's starting conversations and the rule by which a simulated partner reacts to
 * the operator. The cells come from a constant table, one row per partner, which is turned into
 * fresh records on each call, so a caller may change its copy freely. The reaction is a pure
 * function of one cell and the wanted state: it changes nothing, and the caller stores the result.
 */
#include "demo_conversations.h"

#include <iterator>
#include <string>

namespace brvdemo {
namespace {

using BrevantCommon::Caps;
using BrevantCommon::CellType;
using BrevantCommon::ConversationInfo;
using BrevantCommon::PartnerStatus;
using BrevantCommon::VoiceState;

// Named values for the connected column, so that a table row does not show a bare true or false.
constexpr bool kOn = true;
constexpr bool kOff = false;

// One table line. The rows are filled by position, so the order of these fields is the order of
// the columns, and moving a field means moving its column in every row. Only literals and enum
// values go in, which lets the whole table be constexpr.
struct Row {
    BrevantCommon::IntercomAbonentType type;
    const wchar_t* id;
    const wchar_t* name;
    CellType cellType;
    Caps caps;
    bool connected;
    // The operator's own voice state towards this partner; the next field is the partner's state.
    // They are set independently, so a row can show a partner who speaks while the operator is
    // off.
    VoiceState self;
    VoiceState partner;
};

// clang-format off
constexpr Row kRows[] = {
    {BrevantCommon::Abonent, L"ab-01", L"Dispatcher", CellType::PreAssigned, Caps::WithControl, kOn, VoiceState::Dialog, VoiceState::Dialog},
    {BrevantCommon::Group, L"gr-01", L"All Stations", CellType::PreAssigned, Caps::WithControl, kOn, VoiceState::Off, VoiceState::Off},
    {BrevantCommon::Group, L"gr-02", L"Emergency", CellType::PreAssigned, Caps::WithControl, kOn, VoiceState::Off, VoiceState::Speak},
    {BrevantCommon::Abonent, L"ab-02", L"Duty Officer", CellType::Enforced, Caps::WithControl, kOn, VoiceState::Listen, VoiceState::Speak},
    {BrevantCommon::GatewayChannel, L"gw-01", L"PA System", CellType::Enforced, Caps::WithoutControl, kOn, VoiceState::Speak, VoiceState::Listen},
    {BrevantCommon::Abonent, L"ab-03", L"Fire Station", CellType::Enforced, Caps::WithControl, kOff, VoiceState::Off, VoiceState::Off},
    {BrevantCommon::Abonent, L"ab-04", L"Shift Supervisor", CellType::Regular, Caps::WithControl, kOn, VoiceState::Speak, VoiceState::Listen},
    {BrevantCommon::Abonent, L"ab-05", L"Control Room", CellType::Regular, Caps::WithControl, kOn, VoiceState::Listen, VoiceState::Speak},
    {BrevantCommon::Abonent, L"ab-06", L"Gate Security", CellType::Regular, Caps::WithControl, kOn, VoiceState::Off, VoiceState::Speak},
    {BrevantCommon::Abonent, L"ab-07", L"Warehouse", CellType::Regular, Caps::WithControl, kOn, VoiceState::Speak, VoiceState::Off},
    {BrevantCommon::Abonent, L"ab-08", L"Maintenance", CellType::Regular, Caps::WithControl, kOn, VoiceState::Off, VoiceState::Off},
    {BrevantCommon::Abonent, L"ab-09", L"Medical Point", CellType::Regular, Caps::WithControl, kOn, VoiceState::Off, VoiceState::Off},
    {BrevantCommon::Abonent, L"ab-10", L"Reception", CellType::Regular, Caps::WithControl, kOn, VoiceState::Off, VoiceState::Off},
    {BrevantCommon::Abonent, L"ab-11", L"Night Watch", CellType::Regular, Caps::WithControl, kOff, VoiceState::Off, VoiceState::Off},
    {BrevantCommon::Abonent, L"ab-12", L"Crane Operator", CellType::Regular, Caps::WithControl, kOn, VoiceState::Dialog, VoiceState::Dialog},
    {BrevantCommon::Abonent, L"ab-13", L"Loading Dock", CellType::Regular, Caps::WithControl, kOn, VoiceState::Off, VoiceState::Off},
    {BrevantCommon::Abonent, L"ab-14", L"Workshop", CellType::Regular, Caps::WithoutControl, kOn, VoiceState::Off, VoiceState::Speak},
    {BrevantCommon::Abonent, L"ab-15", L"Laboratory", CellType::Regular, Caps::WithControl, kOff, VoiceState::Off, VoiceState::Off},
    {BrevantCommon::Abonent, L"ab-16", L"Boiler House", CellType::Regular, Caps::WithControl, kOn, VoiceState::Off, VoiceState::Off},
    {BrevantCommon::Abonent, L"ab-17", L"Chief Engineer", CellType::Regular, Caps::WithControl, kOn, VoiceState::Listen, VoiceState::Off},
    {BrevantCommon::Abonent, L"ab-18", L"Transport", CellType::Regular, Caps::WithControl, kOn, VoiceState::Off, VoiceState::Off},
    {BrevantCommon::Abonent, L"ab-19", L"Canteen", CellType::Regular, Caps::WithControl, kOff, VoiceState::Off, VoiceState::Off},
    {BrevantCommon::Abonent, L"ab-20", L"IT Support", CellType::Regular, Caps::WithControl, kOn, VoiceState::Off, VoiceState::Off},
    {BrevantCommon::Group, L"gr-03", L"Security Team", CellType::Regular, Caps::WithControl, kOn, VoiceState::Dialog, VoiceState::Dialog},
    {BrevantCommon::Group, L"gr-04", L"Operators", CellType::Regular, Caps::WithControl, kOn, VoiceState::Off, VoiceState::Off},
    {BrevantCommon::Group, L"gr-05", L"Engineers", CellType::Regular, Caps::WithControl, kOn, VoiceState::Listen, VoiceState::Speak},
    {BrevantCommon::Group, L"gr-06", L"Managers", CellType::Regular, Caps::WithControl, kOn, VoiceState::Off, VoiceState::Off},
    {BrevantCommon::Group, L"gr-07", L"Yard Crew", CellType::Regular, Caps::WithControl, kOn, VoiceState::Off, VoiceState::Off},
    {BrevantCommon::Group, L"gr-08", L"Evacuation", CellType::Regular, Caps::WithControl, kOff, VoiceState::Off, VoiceState::Off},
    {BrevantCommon::GatewayChannel, L"gw-02", L"Radio Channel 1", CellType::Regular, Caps::WithControl, kOn, VoiceState::Off, VoiceState::Speak},
    {BrevantCommon::GatewayChannel, L"gw-03", L"Radio Channel 2", CellType::Regular, Caps::WithControl, kOn, VoiceState::Listen, VoiceState::Off},
    {BrevantCommon::GatewayChannel, L"gw-04", L"Phone Line", CellType::Regular, Caps::WithControl, kOn, VoiceState::Off, VoiceState::Off},
    {BrevantCommon::GatewayChannel, L"gw-05", L"City Dispatch", CellType::Regular, Caps::WithControl, kOn, VoiceState::Off, VoiceState::Off},
    {BrevantCommon::GatewayChannel, L"gw-06", L"Railway Link", CellType::Regular, Caps::WithControl, kOff, VoiceState::Off, VoiceState::Off},
};
// clang-format on

ConversationInfo CellOf(const Row& row) {
    // Fields that the table does not cover keep the defaults of ConversationInfo.
    ConversationInfo cell;
    cell.PartnerInfo.Ref.Type = row.type;
    cell.PartnerInfo.Ref.Id = row.id;
    cell.PartnerInfo.Name = row.name;
    // The record keeps its enums as int32_t, so each typed column is cast on the way in. The table
    // itself stays typed, and a value in the wrong column fails to compile.
    cell.PartnerInfo.CellType = static_cast<int32_t>(row.cellType);
    cell.PartnerInfo.Caps = static_cast<int32_t>(row.caps);
    // The yes-or-no column becomes one of two statuses; PartnerAnswer later compares against the
    // same NetConnected value.
    cell.PartnerStatus =
        static_cast<int32_t>(row.connected ? PartnerStatus::NetConnected : PartnerStatus::NetDisconnected);
    cell.SelfState = static_cast<int32_t>(row.self);
    cell.PartnerState = static_cast<int32_t>(row.partner);
    return cell;
}

} // namespace

// The result keeps the table's order, so the first cell is the Dispatcher and the last is the
// Railway Link.
std::vector<ConversationInfo> DemoConversations() {
    std::vector<ConversationInfo> cells;
    // The final size is known, so the vector allocates once.
    cells.reserve(std::size(kRows));
    for (const Row& row : kRows)
        cells.push_back(CellOf(row));
    return cells;
}

// Voice states are handled as bits. For Gate Security, which is speaking while the operator is
// off, a wanted Speak gives Speak and Listen together; for Maintenance, which is off, the same
// wish gives Listen alone.
int32_t PartnerAnswer(const ConversationInfo& cell, int32_t wanted) {
    constexpr int32_t kListen = static_cast<int32_t>(VoiceState::Listen);
    constexpr int32_t kSpeak = static_cast<int32_t>(VoiceState::Speak);
    // Checked first, so a disconnected partner such as the Fire Station is off whatever the
    // operator wants and whatever state it had before.
    if (cell.PartnerStatus != static_cast<int32_t>(PartnerStatus::NetConnected))
        return static_cast<int32_t>(VoiceState::Off);
    // Only the partner's Speak bit is carried over. An earlier Listen bit is dropped here because
    // listening is worked out anew from the wish.
    const int32_t talking = cell.PartnerState & kSpeak;
    // Any wish that contains the Speak bit counts, whether or not it has other bits too. Once the
    // operator stops speaking, the partner stops listening: the Shift Supervisor, who only
    // listens, ends with no bits set.
    const int32_t listening = (wanted & kSpeak) != 0 ? kListen : 0;
    return talking | listening;
}

} // namespace brvdemo
