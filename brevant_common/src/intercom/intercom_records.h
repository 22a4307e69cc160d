#pragma once

#include "intercom/intercom_enums.h"

#include <cstdint>
#include <string>

namespace JSON {
class Value;
}

namespace BrevantCommon {

// The key of every abonent, group or gateway channel.
struct IntercomAbonentRef {
    int32_t Type = Abonent;
    std::wstring Id;

    void Clear();
    // {"Type": name, "Id": text}; the target is reset first.
    void ToJson(JSON::Value& target) const;
    // Missing or mistyped members read as their defaults; always true.
    bool FromJson(const JSON::Value& source);

    friend bool operator==(const IntercomAbonentRef&, const IntercomAbonentRef&) = default;
    // Type as unsigned, then Id unit by unit.
    friend bool operator<(const IntercomAbonentRef& a, const IntercomAbonentRef& b);
};

// What the conversation list says about one partner.
struct PartnerInfo {
    IntercomAbonentRef Ref;
    std::wstring Name;
    int32_t CellType = static_cast<int32_t>(CellType::Regular);
    int32_t Caps = static_cast<int32_t>(Caps::WithoutControl);

    void Clear();
    // Writes into the target object without resetting it.
    void ToJson(JSON::Value& target) const;
    // False, the record untouched, when "Ref" is missing. Throws JSON::Exception for a source that is
    // not an object.
    bool FromJson(const JSON::Value& source);
};

// One cell of the conversation list.
struct ConversationInfo {
    BrevantCommon::PartnerInfo PartnerInfo;
    int32_t SelfState = static_cast<int32_t>(VoiceState::Off);
    int32_t PartnerState = static_cast<int32_t>(VoiceState::Off);
    int32_t PartnerStatus = static_cast<int32_t>(PartnerStatus::NetDisconnected);

    // The target is reset first.
    void ToJson(JSON::Value& target) const;
    // Always true; throws JSON::Exception for a source that is not an object.
    bool FromJson(const JSON::Value& source);
};

} // namespace BrevantCommon
