/*
 * Reads and writes RTP settings and device versions as JSON and makes them known to the storage as
 * value types. The client record uses the server record's two protected helpers for the members
 * they share, then handles its own. GenerateUniq stands apart and makes short random-looking
 * labels.
 */
#include "intercom/rtp_params.h"

#include "cmn/uint_to_text.h"
#include "cmn/uuid.h"
#include "json/value.h"
#include "storage/typed_values.h"

namespace BrevantCommon {

void RtpQueueParams::ToJson(JSON::Value& target) const {
    target.Item(L"RecvDelayMax").SetUInt(RecvDelayMax);
    target.Item(L"RecvDelay").SetUInt(RecvDelay);
}

bool RtpQueueParams::FromJson(const JSON::Value& source) {
    // The current value serves as the fallback, so {"RecvDelay": 20} read into a fresh record
    // leaves RecvDelayMax at 30.
    RecvDelayMax = source.GetUInt(L"RecvDelayMax", RecvDelayMax);
    RecvDelay = source.GetUInt(L"RecvDelay", RecvDelay);
    return true;
}

} // namespace BrevantCommon

namespace BrvServer {

void ServerRtpParams::_WriteServerPart(JSON::Value& target) const {
    // The reset happens here, so a derived class must call this helper before it writes its own
    // members, or they would be lost.
    target.Reset();
    target.Item(L"ClientIpAddress1").SetString(ClientIpAddress1);
    target.Item(L"ClientIpAddress2").SetString(ClientIpAddress2);
    target.Item(L"ClientPort").SetUInt(ClientPort);
    target.Item(L"ServerPort").SetUInt(ServerPort);
}

void ServerRtpParams::_ReadServerPart(const JSON::Value& source) {
    ClientIpAddress1 = source.GetString(L"ClientIpAddress1", L"");
    ClientIpAddress2 = source.GetString(L"ClientIpAddress2", L"");
    ClientPort = static_cast<uint32_t>(source.GetInt(L"ClientPort", 0));
    ServerPort = static_cast<uint32_t>(source.GetInt(L"ServerPort", 0));
}

void ServerRtpParams::ToJson(JSON::Value& target) const {
    _WriteServerPart(target);
}

bool ServerRtpParams::FromJson(const JSON::Value& source) {
    _ReadServerPart(source);
    return true;
}

bool ServerRtpParams::IsIncomplete() const {
    // One address of the two is enough, and a port of 0 counts as not set.
    return (ClientIpAddress1.empty() && ClientIpAddress2.empty()) || ClientPort == 0 || ServerPort == 0;
}

} // namespace BrvServer

namespace BrevantCommon {

void ClientRtpParams::ToJson(JSON::Value& target) const {
    _WriteServerPart(target);
    target.Item(L"ServerIpAddress1").SetString(ServerIpAddress1);
    target.Item(L"ServerIpAddress2").SetString(ServerIpAddress2);
    RtpQueueParams.ToJson(target.Item(L"RtpQueueParams"));
    target.Item(L"SamplingRate").SetUInt(SamplingRate);
}

bool ClientRtpParams::FromJson(const JSON::Value& source) {
    _ReadServerPart(source);
    ServerIpAddress1 = source.GetString(L"ServerIpAddress1", L"");
    ServerIpAddress2 = source.GetString(L"ServerIpAddress2", L"");
    // A nested object that names one delay leaves the other as this record already had it, while
    // the other members here fall back to fixed defaults.
    RtpQueueParams.FromJson(source.GetValue(L"RtpQueueParams", JSON::Value()));
    // The cast does no range check: -1 becomes 4294967295, which DesktopRtpAudioClient::ResetRtp
    // refuses as too high.
    SamplingRate = static_cast<uint32_t>(source.GetInt(L"SamplingRate", 16000));
    return true;
}

bool ClientRtpParams::IsIncomplete() const {
    // The qualified call runs the base check; an unqualified one would enter this override again
    // without end.
    return ServerRtpParams::IsIncomplete() || (ServerIpAddress1.empty() && ServerIpAddress2.empty());
}

void DeviceVersion::ToJson(JSON::Value& target) const {
    target.Item(L"BuildVersion").SetString(BuildVersion);
    target.Item(L"BuildDate").SetString(BuildDate);
    target.Item(L"HwFirmware").SetString(HwFirmware);
    target.Item(L"FpFirmware").SetString(FpFirmware);
}

bool DeviceVersion::FromJson(const JSON::Value& source) {
    BuildVersion = source.GetString(L"BuildVersion", L"");
    BuildDate = source.GetString(L"BuildDate", L"");
    HwFirmware = source.GetString(L"HwFirmware", L"");
    FpFirmware = source.GetString(L"FpFirmware", L"");
    return true;
}

std::wstring GenerateUniq() {
    cmn::Uuid id;
    cmn::NewUuid(id);
    wchar_t hex[9];
    // The identifier is reduced to 32 bits, so two results can coincide, though rarely.
    cmn::UIntToHex8(cmn::UuidHash32(id), hex);
    return L"#" + std::wstring(hex, 8);
}

namespace {

// Registers the three stored types before main and removes them at exit.
struct StoredTypes {
    // A type added here needs its id in the destructor as well.
    StoredTypes() {
        Storage::RegisterValueType<Media::AudioDeviceValue>();
        Storage::RegisterValueType<ClientRtpParamsValue>();
        Storage::RegisterValueType<DeviceVersionValue>();
    }
    ~StoredTypes() {
        Storage::ValueBase::UnregisterType(Media::AudioDeviceTypeId);
        Storage::ValueBase::UnregisterType(ClientRtpParamsTypeId);
        Storage::ValueBase::UnregisterType(DeviceVersionTypeId);
    }
};
// Nothing refers to this object by name; its constructor and destructor are its whole use.
const StoredTypes kStoredTypes;

} // namespace

} // namespace BrevantCommon
