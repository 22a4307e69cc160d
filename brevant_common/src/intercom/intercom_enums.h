#pragma once

#include <cstdint>
#include <string>

namespace BrevantCommon {

enum IntercomAbonentType : int32_t { Abonent = 0, Group = 1, GatewayChannel = 2, GroupByOperator = 3 };
enum class VoiceState : int32_t { Off = 0, Listen = 1, Speak = 2, Dialog = 3 };
enum class PartnerStatus : int32_t { NetDisconnected = 0, NetConnected = 1 };
enum class CellType : int32_t { Regular = 0, Enforced = 1, PreAssigned = 2 };
enum class Caps : int32_t { WithControl = 0, WithoutControl = 1 };
enum class TestMode : int32_t {
    Off = 0,
    Tone = 1,
    Loop = 2,
    LoopAndTone = 3,
    LoopBack = 4,
    Tone2 = 5,
    LoopAndTone2 = 6,
    ToneServer = 7,
    Tone2Server = 8,
    ToneAll = 9,
    Tone2All = 10,
    NotSet = 255,
};
enum class PeerType : int32_t { None = 0, PX440 = 1, Desktop = 2, PX410 = 3, PX520 = 4 };
enum class ActiveServer : int32_t { A = 0, B = 1 };

// Names in JSON. A value outside a table writes as "" (PeerType: "None"; ActiveServer: "A" for all but
// 1); a name outside a table reads as 0. The returned texts live as long as the program.
const std::wstring& IntercomAbonentTypeToString(int32_t value);
int32_t IntercomAbonentTypeFromString(const std::wstring& name);
const std::wstring& VoiceStateToString(int32_t value);
int32_t VoiceStateFromString(const std::wstring& name);
const std::wstring& PartnerStatusToString(int32_t value);
int32_t PartnerStatusFromString(const std::wstring& name);
const std::wstring& CellTypeToString(int32_t value);
int32_t CellTypeFromString(const std::wstring& name);
const std::wstring& CapsToString(int32_t value);
int32_t CapsFromString(const std::wstring& name);
const std::wstring& TestModeToString(int32_t value);
int32_t TestModeFromString(const std::wstring& name);
const std::wstring& PeerTypeToString(int32_t value);
int32_t PeerTypeFromString(const std::wstring& name);
const std::wstring& ActiveServerToString(int32_t value);
int32_t ActiveServerFromString(const std::wstring& name);

} // namespace BrevantCommon
