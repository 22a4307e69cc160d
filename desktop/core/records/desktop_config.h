#pragma once

#include "storage/value.h"

#include <cstdint>
#include <string>

namespace JSON {
class Value;
}

namespace BrvDesktop {

// The operator's configuration: identities, servers A and B on both networks, own addresses, RTP port,
// queue sizes and the echo-canceller switch.
struct DesktopConfig {
    static constexpr uint32_t kDefaultJsonPort = 15351;
    static constexpr uint32_t kDefaultRtpPort = 6799;
    static constexpr uint32_t kDefaultQueueSizeMs = 100;

    std::wstring ClientUniq;
    std::wstring ClientName;
    std::wstring AbonentUniq;
    std::wstring AbonentName;
    std::wstring ServerIpAddrA1;
    std::wstring ServerIpAddrA2;
    uint32_t ServerJsonPortA = 0;
    std::wstring ServerIpAddrB1;
    std::wstring ServerIpAddrB2;
    uint32_t ServerJsonPortB = 0;
    std::wstring DesktopIpAddr1;
    std::wstring DesktopIpAddr2;
    uint32_t DesktopRtpPort = 0;
    uint32_t RecordQueueSizeMs = 0;
    uint32_t PlaybackQueueSizeMs = 0;
    bool EchoCancellerEnabled = false;

    // Defaults of a new configuration, with a freshly generated ClientUniq.
    void SetDefaults(const std::wstring& hostName, const std::wstring& userAtHost);
    // Resets the target first.
    void ToJson(JSON::Value& target) const;
    bool FromJson(const JSON::Value& source);
    friend bool operator==(const DesktopConfig&, const DesktopConfig&) = default;
};

inline constexpr wchar_t DesktopConfigTypeId[] = L"DesktopConfig";
const std::wstring& DesktopConfigKey();
using DesktopConfigValue = Storage::Value<DesktopConfig, DesktopConfigTypeId>;

} // namespace BrvDesktop
