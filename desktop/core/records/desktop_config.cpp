/*
 * Builds a fresh configuration and carries it to and from JSON, one member per field under the
 * field's own name. Writing emits all sixteen fields, while reading accepts a partial object and
 * fills the gaps from what the record already holds, the two server JSON ports excepted. What a
 * gap turns into therefore depends on the state of the record before FromJson runs.
 */
#include "records/desktop_config.h"

#include "intercom/rtp_params.h"
#include "json/value.h"

namespace BrvDesktop {

const std::wstring& DesktopConfigKey() {
    static const std::wstring key = L"DesktopConfig0";
    return key;
}

// Starts from an empty record, so all server and own addresses end up blank and the echo canceller
// off, whatever was set before.
void DesktopConfig::SetDefaults(const std::wstring& hostName, const std::wstring& userAtHost) {
    *this = DesktopConfig();
    ClientUniq = BrevantCommon::GenerateUniq();
    ClientName = hostName;
    // Built from the value assigned above, so ClientUniq has to be set first: a ClientUniq of
    // "abc" gives "abc.00".
    AbonentUniq = ClientUniq + L".00";
    AbonentName = userAtHost;
    ServerJsonPortA = kDefaultJsonPort;
    ServerJsonPortB = kDefaultJsonPort;
    DesktopRtpPort = kDefaultRtpPort;
    RecordQueueSizeMs = kDefaultQueueSizeMs;
    PlaybackQueueSizeMs = kDefaultQueueSizeMs;
}

void DesktopConfig::ToJson(JSON::Value& t) const {
    // Clears out members the target may still hold from earlier use.
    t.Reset();
    t.Item(L"ClientUniq").SetString(ClientUniq);
    t.Item(L"ClientName").SetString(ClientName);
    t.Item(L"AbonentUniq").SetString(AbonentUniq);
    t.Item(L"AbonentName").SetString(AbonentName);
    t.Item(L"ServerIpAddrA1").SetString(ServerIpAddrA1);
    t.Item(L"ServerIpAddrA2").SetString(ServerIpAddrA2);
    t.Item(L"ServerJsonPortA").SetUInt(ServerJsonPortA);
    t.Item(L"ServerIpAddrB1").SetString(ServerIpAddrB1);
    t.Item(L"ServerIpAddrB2").SetString(ServerIpAddrB2);
    t.Item(L"ServerJsonPortB").SetUInt(ServerJsonPortB);
    t.Item(L"DesktopIpAddr1").SetString(DesktopIpAddr1);
    t.Item(L"DesktopIpAddr2").SetString(DesktopIpAddr2);
    t.Item(L"DesktopRtpPort").SetUInt(DesktopRtpPort);
    t.Item(L"RecordQueueSizeMs").SetUInt(RecordQueueSizeMs);
    t.Item(L"PlaybackQueueSizeMs").SetUInt(PlaybackQueueSizeMs);
    t.Item(L"EchoCancellerEnabled").SetBool(EchoCancellerEnabled);
}

bool DesktopConfig::FromJson(const JSON::Value& s) {
    ClientUniq = s.GetString(L"ClientUniq", ClientUniq);
    ClientName = s.GetString(L"ClientName", ClientName);
    AbonentUniq = s.GetString(L"AbonentUniq", AbonentUniq);
    AbonentName = s.GetString(L"AbonentName", AbonentName);
    ServerIpAddrA1 = s.GetString(L"ServerIpAddrA1", ServerIpAddrA1);
    ServerIpAddrA2 = s.GetString(L"ServerIpAddrA2", ServerIpAddrA2);
    // A missing JSON port becomes 15351 even if the record held another value, unlike
    // DesktopRtpPort: a default-constructed record read from an empty object ends with both JSON
    // ports at 15351 and the RTP port at 0.
    ServerJsonPortA = s.GetUInt(L"ServerJsonPortA", kDefaultJsonPort);
    ServerIpAddrB1 = s.GetString(L"ServerIpAddrB1", ServerIpAddrB1);
    ServerIpAddrB2 = s.GetString(L"ServerIpAddrB2", ServerIpAddrB2);
    ServerJsonPortB = s.GetUInt(L"ServerJsonPortB", kDefaultJsonPort);
    DesktopIpAddr1 = s.GetString(L"DesktopIpAddr1", DesktopIpAddr1);
    DesktopIpAddr2 = s.GetString(L"DesktopIpAddr2", DesktopIpAddr2);
    DesktopRtpPort = s.GetUInt(L"DesktopRtpPort", DesktopRtpPort);
    RecordQueueSizeMs = s.GetUInt(L"RecordQueueSizeMs", RecordQueueSizeMs);
    PlaybackQueueSizeMs = s.GetUInt(L"PlaybackQueueSizeMs", PlaybackQueueSizeMs);
    EchoCancellerEnabled = s.GetBool(L"EchoCancellerEnabled", EchoCancellerEnabled);
    return true;
}

} // namespace BrvDesktop
