#pragma once

#include "intercom/intercom_records.h"
#include "net/json/json_msg.h"

#include <memory>
#include <vector>

namespace Network::Brevant {

using ConversationList = std::vector<BrevantCommon::ConversationInfo>;
using AbonentRefList = std::vector<BrevantCommon::IntercomAbonentRef>;

// "conversations-list": the full list of cells. A received message always carries a list; the lists
// are shared so that they travel on in hub events without copies.
class JsonMsgConversationsList : public JsonMsg {
public:
    JsonMsgConversationsList() : JsonMsgConversationsList(L"conversations-list") {}
    ErrInfo Serialize(JSON::Value& value) const override;
    ErrInfo Deserialize(const JSON::Value& value) override;

    BrevantCommon::IntercomAbonentRef Abonent;
    std::shared_ptr<ConversationList> Conversations;

protected:
    explicit JsonMsgConversationsList(std::wstring name) : JsonMsg(std::move(name)) {}
};

// "conversations-list-update": changed cells in Conversations and the deleted references.
class JsonMsgConversationsListUpdate final : public JsonMsgConversationsList {
public:
    JsonMsgConversationsListUpdate() : JsonMsgConversationsList(L"conversations-list-update") {}
    ErrInfo Serialize(JSON::Value& value) const override;
    ErrInfo Deserialize(const JSON::Value& value) override;

    std::shared_ptr<AbonentRefList> DeletedConversations;
};

} // namespace Network::Brevant
