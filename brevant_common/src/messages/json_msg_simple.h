#pragma once

#include "intercom/intercom_records.h"
#include "net/json/json_msg.h"

#include <cstdint>

namespace Network::Brevant {

// "call" and "hang_up": one "State" flag each; the desktop accepts and ignores them.
class JsonMsgStateFlag : public JsonMsg {
public:
    using JsonMsg::JsonMsg;
    ErrInfo Serialize(JSON::Value& value) const override;
    ErrInfo Deserialize(const JSON::Value& value) override;
    bool State = false;
};

class JsonMsgCall final : public JsonMsgStateFlag {
public:
    JsonMsgCall() : JsonMsgStateFlag(L"call") {}
};

class JsonMsgHangUp final : public JsonMsgStateFlag {
public:
    JsonMsgHangUp() : JsonMsgStateFlag(L"hang_up") {}
};

// "server_mode": mode and redundancy role of the server pair.
class JsonMsgServerMode final : public JsonMsg {
public:
    JsonMsgServerMode() : JsonMsg(L"server_mode") {}
    ErrInfo Serialize(JSON::Value& value) const override;
    ErrInfo Deserialize(const JSON::Value& value) override;
    uint32_t Mode = 0;
    uint32_t RedundancyRole = 0;
};

// "connections_state": the state of the four server links (A and B on networks 1 and 2).
class JsonMsgConnectState final : public JsonMsg {
public:
    JsonMsgConnectState() : JsonMsg(L"connections_state") {}
    ErrInfo Serialize(JSON::Value& value) const override;
    ErrInfo Deserialize(const JSON::Value& value) override;
    uint32_t ConnectionStateA1 = 2;
    uint32_t ConnectionStateA2 = 2;
    uint32_t ConnectionStateB1 = 2;
    uint32_t ConnectionStateB2 = 2;
};

// "req-conversations-list": asks for the conversations of one abonent.
class JsonMsgReqConversationsList final : public JsonMsg {
public:
    JsonMsgReqConversationsList() : JsonMsg(L"req-conversations-list") {}
    ErrInfo Serialize(JSON::Value& value) const override;
    ErrInfo Deserialize(const JSON::Value& value) override;
    BrevantCommon::IntercomAbonentRef Abonent;
};

// "intercom-gui-action": the operator's wanted voice state towards one partner.
class JsonMsgIntercomGuiAction final : public JsonMsg {
public:
    JsonMsgIntercomGuiAction() : JsonMsg(L"intercom-gui-action") {}
    ErrInfo Serialize(JSON::Value& value) const override;
    ErrInfo Deserialize(const JSON::Value& value) override;
    BrevantCommon::IntercomAbonentRef Abonent;
    BrevantCommon::IntercomAbonentRef Partner;
    int32_t SelfState = static_cast<int32_t>(BrevantCommon::VoiceState::Off);
};

// A reference read from the member key when it exists, else cleared.
void ReadRefMember(const JSON::Value& value, const wchar_t* key, BrevantCommon::IntercomAbonentRef& ref);

} // namespace Network::Brevant
