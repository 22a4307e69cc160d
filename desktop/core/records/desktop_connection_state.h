#pragma once

#include "intercom/intercom_enums.h"
#include "intercom/rtp_params.h"
#include "storage/value.h"

#include <cstdint>
#include <string>

namespace BrvDesktop {

// The run-time state of the link to the active server, kept in memory only: whether the server accepted
// the client, which server is active and its RTP endpoint, the client's RTP endpoint, the sampling rate
// and the audio values of the server's setup.
struct DesktopConnectionState {
    bool ConnectedToServer = false;
    int32_t ActiveServer = static_cast<int32_t>(BrevantCommon::ActiveServer::A);
    BrevantCommon::RtpQueueParams RtpQueueParams;
    std::wstring ActiveServerIpAddr1;
    std::wstring ActiveServerIpAddr2;
    uint32_t ActiveServerRtpPort = 0;
    std::wstring ClientIpAddr1;
    std::wstring ClientIpAddr2;
    uint32_t ClientRtpPort = 0;
    uint32_t SamplingRate = 0;
    float OutputGain = 0;
    float InputGain = 0;
    float NominalLevel = 0;
    float OverflowLevel = 0;
    float SilenceAudioThreshold = 0;
    uint32_t SilenceCountThreshold = 0;
    int32_t TestMode = static_cast<int32_t>(BrevantCommon::TestMode::Off);
    bool Enabled = false;

    // Every field to its reset value (TestMode NotSet).
    void Reset();
    void ToJson(JSON::Value& target) const;
    bool FromJson(const JSON::Value& source);
    // Floats compare as numbers: a state holding a NaN never equals anything.
    friend bool operator==(const DesktopConnectionState&, const DesktopConnectionState&) = default;
};

inline constexpr wchar_t DesktopConnectionStateTypeId[] = L"DesktopConnectionState";
const std::wstring& DesktopConnectionStateKey();
using DesktopConnectionStateValue = Storage::Value<DesktopConnectionState, DesktopConnectionStateTypeId>;

} // namespace BrvDesktop
