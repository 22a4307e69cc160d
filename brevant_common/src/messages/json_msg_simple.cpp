/*
 * Converts the small fixed-field messages to and from JSON. Each method first runs the JsonMsg
 * part and returns its error unchanged, so the message's own keys are touched only after that
 * succeeds. On reading, missing keys fall back to defaults instead of failing the message, so the
 * receiver cannot tell an absent field from one sent with its default value.
 */
#include "messages/json_msg_simple.h"

#include "json/value.h"

namespace Network::Brevant {

// Clearing first keeps a reused message from holding on to an old reference when the key is
// absent. The list messages read their Abonent through this function too.
void ReadRefMember(const JSON::Value& value, const wchar_t* key, BrevantCommon::IntercomAbonentRef& ref) {
    ref.Clear();
    if (const JSON::Value* member = value.FindItem(key))
        ref.FromJson(*member);
}

ErrInfo JsonMsgStateFlag::Serialize(JSON::Value& v) const {
    ErrInfo base = JsonMsg::Serialize(v);
    if (!base.IsOk())
        return base;
    v.Item(L"State").SetBool(State);
    return ERR_INFO("Network::Brevant::JsonMsgStateFlag::Serialize");
}

ErrInfo JsonMsgStateFlag::Deserialize(const JSON::Value& v) {
    ErrInfo base = JsonMsg::Deserialize(v);
    if (!base.IsOk())
        return base;
    // An absent flag counts as false.
    State = v.GetBool(L"State", false);
    return ERR_INFO("Network::Brevant::JsonMsgStateFlag::Deserialize");
}

ErrInfo JsonMsgServerMode::Serialize(JSON::Value& v) const {
    ErrInfo base = JsonMsg::Serialize(v);
    if (!base.IsOk())
        return base;
    v.Item(L"Mode").SetUInt(Mode);
    v.Item(L"RedundancyRole").SetUInt(RedundancyRole);
    return ERR_INFO("Network::Brevant::JsonMsgServerMode::Serialize");
}

ErrInfo JsonMsgServerMode::Deserialize(const JSON::Value& v) {
    ErrInfo base = JsonMsg::Deserialize(v);
    if (!base.IsOk())
        return base;
    // Both numbers are taken as they arrive; no range is checked here, so code acting on them has
    // to handle unknown values.
    Mode = v.GetUInt(L"Mode", 0);
    RedundancyRole = v.GetUInt(L"RedundancyRole", 0);
    return ERR_INFO("Network::Brevant::JsonMsgServerMode::Deserialize");
}

ErrInfo JsonMsgConnectState::Serialize(JSON::Value& v) const {
    ErrInfo base = JsonMsg::Serialize(v);
    if (!base.IsOk())
        return base;
    // The four states are independent numbers, each under its own key.
    v.Item(L"ConnectionStateA1").SetUInt(ConnectionStateA1);
    v.Item(L"ConnectionStateA2").SetUInt(ConnectionStateA2);
    v.Item(L"ConnectionStateB1").SetUInt(ConnectionStateB1);
    v.Item(L"ConnectionStateB2").SetUInt(ConnectionStateB2);
    return ERR_INFO("Network::Brevant::JsonMsgConnectState::Serialize");
}

ErrInfo JsonMsgConnectState::Deserialize(const JSON::Value& v) {
    ErrInfo base = JsonMsg::Deserialize(v);
    if (!base.IsOk())
        return base;
    // Read as signed and then cast, so -1 on the wire becomes 4294967295; an absent state becomes
    // 0.
    ConnectionStateA1 = static_cast<uint32_t>(v.GetInt(L"ConnectionStateA1", 0));
    ConnectionStateA2 = static_cast<uint32_t>(v.GetInt(L"ConnectionStateA2", 0));
    ConnectionStateB1 = static_cast<uint32_t>(v.GetInt(L"ConnectionStateB1", 0));
    ConnectionStateB2 = static_cast<uint32_t>(v.GetInt(L"ConnectionStateB2", 0));
    return ERR_INFO("Network::Brevant::JsonMsgConnectState::Deserialize");
}

ErrInfo JsonMsgReqConversationsList::Serialize(JSON::Value& v) const {
    ErrInfo base = JsonMsg::Serialize(v);
    if (!base.IsOk())
        return base;
    Abonent.ToJson(v.Item(L"Abonent"));
    return ERR_INFO("Network::Brevant::JsonMsgReqConversationsList::Serialize");
}

ErrInfo JsonMsgReqConversationsList::Deserialize(const JSON::Value& v) {
    ErrInfo base = JsonMsg::Deserialize(v);
    if (!base.IsOk())
        return base;
    // A request without the member is still accepted and leaves Abonent cleared.
    ReadRefMember(v, L"Abonent", Abonent);
    return ERR_INFO("Network::Brevant::JsonMsgReqConversationsList::Deserialize");
}

ErrInfo JsonMsgIntercomGuiAction::Serialize(JSON::Value& v) const {
    ErrInfo base = JsonMsg::Serialize(v);
    if (!base.IsOk())
        return base;
    Abonent.ToJson(v.Item(L"Abonent"));
    Partner.ToJson(v.Item(L"Partner"));
    // Sent by name, not by number, so the enum's values can change without altering the message as
    // long as the names stay the same.
    v.Item(L"SelfState").SetString(BrevantCommon::VoiceStateToString(SelfState));
    return ERR_INFO("Network::Brevant::JsonMsgIntercomGuiAction::Serialize");
}

ErrInfo JsonMsgIntercomGuiAction::Deserialize(const JSON::Value& v) {
    ErrInfo base = JsonMsg::Deserialize(v);
    if (!base.IsOk())
        return base;
    // Two separate references: if only one is present, the other is left cleared and the message
    // is still accepted.
    ReadRefMember(v, L"Abonent", Abonent);
    ReadRefMember(v, L"Partner", Partner);
    // The default is given as text and takes the same conversion as a received value, so an absent
    // state is handled exactly like a sent "Off".
    SelfState = BrevantCommon::VoiceStateFromString(v.GetString(L"SelfState", L"Off"));
    return ERR_INFO("Network::Brevant::JsonMsgIntercomGuiAction::Deserialize");
}

} // namespace Network::Brevant
