#pragma once

#include "media/audio_device.h"
#include "storage/value.h"

#include <cstdint>
#include <string>

namespace JSON {
class Value;
}

namespace BrevantCommon {

// Receive delays of a voice stream, in ms.
struct RtpQueueParams {
    uint32_t RecvDelayMax = 30;
    uint32_t RecvDelay = 15;

    // Writes into the target object without resetting it.
    void ToJson(JSON::Value& target) const;
    // Missing members keep their current values; always true.
    bool FromJson(const JSON::Value& source);
    friend bool operator==(const RtpQueueParams&, const RtpQueueParams&) = default;
};

} // namespace BrevantCommon

namespace BrvServer {

// The RTP endpoints of a client as a server sees them. Ports are read as signed numbers and kept in
// unsigned fields, without a range check.
class ServerRtpParams {
public:
    std::wstring ClientIpAddress1;
    std::wstring ClientIpAddress2;
    uint32_t ClientPort = 0;
    uint32_t ServerPort = 0;

    virtual void ToJson(JSON::Value& target) const;
    virtual bool FromJson(const JSON::Value& source);
    // True unless a client address, the client port and the server port are all set.
    virtual bool IsIncomplete() const;

protected:
    void _WriteServerPart(JSON::Value& target) const;
    void _ReadServerPart(const JSON::Value& source);
};

} // namespace BrvServer

namespace BrevantCommon {

// The RTP endpoints of one voice link on both networks, its receive delays and its sampling rate.
class ClientRtpParams : public BrvServer::ServerRtpParams {
public:
    std::wstring ServerIpAddress1;
    std::wstring ServerIpAddress2;
    BrevantCommon::RtpQueueParams RtpQueueParams;
    uint32_t SamplingRate = 16000;

    void ToJson(JSON::Value& target) const override;
    bool FromJson(const JSON::Value& source) override;
    // Also incomplete without a server address.
    bool IsIncomplete() const override;
};

// The version texts of a device.
struct DeviceVersion {
    std::wstring BuildVersion;
    std::wstring BuildDate;
    std::wstring HwFirmware;
    std::wstring FpFirmware;

    void ToJson(JSON::Value& target) const;
    bool FromJson(const JSON::Value& source);
};

inline constexpr wchar_t ClientRtpParamsTypeId[] = L"ClientRtpParams";
inline constexpr wchar_t DeviceVersionTypeId[] = L"DeviceVersion";

using ClientRtpParamsValue = Storage::Value<ClientRtpParams, ClientRtpParamsTypeId>;
using DeviceVersionValue = Storage::Value<DeviceVersion, DeviceVersionTypeId>;

// "#" and 8 upper-case hexadecimal digits of a fresh identifier.
std::wstring GenerateUniq();

} // namespace BrevantCommon

namespace Media {

inline constexpr wchar_t AudioDeviceTypeId[] = L"AudioDevice";
using AudioDeviceValue = Storage::Value<AudioDevice, AudioDeviceTypeId>;

} // namespace Media
