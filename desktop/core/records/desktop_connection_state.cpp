/*
 * Resets the link state and converts it to and from JSON. The active server and the test mode
 * travel as names rather than numbers, and the queue parameters as a nested value written by their
 * own type. On reading, a missing member has one of two outcomes: the two flags and the queue
 * parameters fall back to a fixed value, while the other fields keep what the record held.
 */
#include "records/desktop_connection_state.h"

#include "json/value.h"

namespace BrvDesktop {

const std::wstring& DesktopConnectionStateKey() {
    static const std::wstring key = L"DesktopConnectionState";
    return key;
}

void DesktopConnectionState::Reset() {
    *this = DesktopConnectionState();
    // Has to follow the whole-record assignment, which sets TestMode to its member initialiser,
    // Off.
    TestMode = static_cast<int32_t>(BrevantCommon::TestMode::NotSet);
}

void DesktopConnectionState::ToJson(JSON::Value& t) const {
    t.Item(L"ConnectedToServer").SetBool(ConnectedToServer);
    t.Item(L"ActiveServer").SetString(BrevantCommon::ActiveServerToString(ActiveServer));
    t.Item(L"ActiveServerIpAddr1").SetString(ActiveServerIpAddr1);
    t.Item(L"ActiveServerIpAddr2").SetString(ActiveServerIpAddr2);
    t.Item(L"ActiveServerRtpPort").SetUInt(ActiveServerRtpPort);
    t.Item(L"ClientIpAddr1").SetString(ClientIpAddr1);
    t.Item(L"ClientIpAddr2").SetString(ClientIpAddr2);
    t.Item(L"ClientRtpPort").SetUInt(ClientRtpPort);
    t.Item(L"SamplingRate").SetUInt(SamplingRate);
    // Widening a float to double is exact, so the levels and gains lose nothing on this
    // conversion.
    t.Item(L"OutputGain").SetDouble(OutputGain);
    t.Item(L"InputGain").SetDouble(InputGain);
    t.Item(L"NominalLevel").SetDouble(NominalLevel);
    t.Item(L"OverflowLevel").SetDouble(OverflowLevel);
    t.Item(L"SilenceAudioThreshold").SetDouble(SilenceAudioThreshold);
    t.Item(L"SilenceCountThreshold").SetUInt(SilenceCountThreshold);
    t.Item(L"TestMode").SetString(BrevantCommon::TestModeToString(TestMode));
    RtpQueueParams.ToJson(t.Item(L"RtpQueueParams"));
    t.Item(L"Enabled").SetBool(Enabled);
}

bool DesktopConnectionState::FromJson(const JSON::Value& s) {
    // Absent means not connected, so a partial object cannot leave an earlier true standing.
    ConnectedToServer = s.GetBool(L"ConnectedToServer", false);
    // The current value is turned into its name to serve as the fallback, so a missing member
    // passes through the same name lookup as a present one.
    ActiveServer = BrevantCommon::ActiveServerFromString(
        s.GetString(L"ActiveServer", BrevantCommon::ActiveServerToString(ActiveServer)));
    // Without the nested value the parameters return to their defaults instead of keeping those of
    // an earlier setup.
    if (const JSON::Value* queue = s.FindItem(L"RtpQueueParams"))
        RtpQueueParams.FromJson(*queue);
    else
        RtpQueueParams = BrevantCommon::RtpQueueParams();
    ActiveServerIpAddr1 = s.GetString(L"ActiveServerIpAddr1", ActiveServerIpAddr1);
    ActiveServerIpAddr2 = s.GetString(L"ActiveServerIpAddr2", ActiveServerIpAddr2);
    ActiveServerRtpPort = s.GetUInt(L"ActiveServerRtpPort", ActiveServerRtpPort);
    ClientIpAddr1 = s.GetString(L"ClientIpAddr1", ClientIpAddr1);
    ClientIpAddr2 = s.GetString(L"ClientIpAddr2", ClientIpAddr2);
    ClientRtpPort = s.GetUInt(L"ClientRtpPort", ClientRtpPort);
    SamplingRate = s.GetUInt(L"SamplingRate", SamplingRate);
    OutputGain = s.GetFloat(L"OutputGain", OutputGain);
    InputGain = s.GetFloat(L"InputGain", InputGain);
    NominalLevel = s.GetFloat(L"NominalLevel", NominalLevel);
    OverflowLevel = s.GetFloat(L"OverflowLevel", OverflowLevel);
    SilenceAudioThreshold = s.GetFloat(L"SilenceAudioThreshold", SilenceAudioThreshold);
    SilenceCountThreshold = s.GetUInt(L"SilenceCountThreshold", SilenceCountThreshold);
    TestMode = BrevantCommon::TestModeFromString(
        s.GetString(L"TestMode", BrevantCommon::TestModeToString(TestMode)));
    // Like ConnectedToServer, this must be stated in the source to be true.
    Enabled = s.GetBool(L"Enabled", false);
    return true;
}

} // namespace BrvDesktop
