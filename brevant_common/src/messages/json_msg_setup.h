#pragma once

#include "intercom/intercom_enums.h"
#include "net/json/json_msg.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Network::Brevant {

// The key of element index of a per-channel list: the prefix and the index in decimal.
std::wstring MakeChannelKey(const wchar_t* prefix, int32_t index);

// "setup": audio and naming parameters of a device and its channels. -10000.0 marks a level or gain
// that is not set, 0xFFFFFFFF a count or delay, 255 a test mode.
class JsonMsgSetup : public JsonMsg {
public:
    static constexpr float kNotSetLevel = -10000.0f;
    static constexpr uint32_t kNotSetCount = 0xFFFFFFFF;
    static constexpr int32_t kNotSetTestMode = 255;
    // The most channels a received message may announce.
    static constexpr int32_t kMaxChannels = 64;

    JsonMsgSetup();
    explicit JsonMsgSetup(std::wstring name);

    ErrInfo Serialize(JSON::Value& value) const override;
    ErrInfo Deserialize(const JSON::Value& value) override;

    std::vector<float> GainIn;
    std::vector<float> GainOut;
    std::vector<std::wstring> ChanId;
    std::vector<std::wstring> ChanName;
    std::vector<int32_t> TestMode;
    std::wstring DeviceName;
    float NominalLevel = kNotSetLevel;
    float LevelOverflow = kNotSetLevel;
    float SilenceAudioThr = kNotSetLevel;
    uint32_t SilenceCountThr = kNotSetCount;
    uint32_t RtpDelayMax = kNotSetCount;
    uint32_t RtpDelay = kNotSetCount;
    std::wstring Errors;
    bool Enabled = false;
};

// "login": sent once on each link that comes up.
class JsonMsgLogin : public JsonMsgSetup {
public:
    JsonMsgLogin();
    ErrInfo Serialize(JSON::Value& value) const override;
    ErrInfo Deserialize(const JSON::Value& value) override;

    int32_t PeerType = static_cast<int32_t>(BrevantCommon::PeerType::None);
    std::wstring PeerId;
    std::wstring RtpAddr;
    std::wstring RtpAddr2;
    uint32_t RtpPort = 0;
    uint32_t NumChans = 0;
    uint32_t ChanMask = 0;
    std::wstring BuildVer;
    std::wstring BuildDate;
    std::wstring HwFirmware;
    std::wstring FpFirmware;
    std::wstring Login;
    std::wstring Password;
};

// "connect": the server's RTP port, the active server and the sampling rate.
class JsonMsgConnect : public JsonMsgSetup {
public:
    JsonMsgConnect();
    ErrInfo Serialize(JSON::Value& value) const override;
    ErrInfo Deserialize(const JSON::Value& value) override;

    uint32_t RtpPort = 0;
    uint32_t RedundRole = 0;
    uint32_t SamplingRate = 0;
};

} // namespace Network::Brevant
