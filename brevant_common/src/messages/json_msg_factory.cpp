/*
 * Turns a message's wire name into a new object of the matching class by searching a table of
 * names and maker functions from the top. A new message type needs a row there before it can be
 * created by name.
 */
#include "messages/json_msg_factory.h"

#include "messages/json_msg_lists.h"
#include "messages/json_msg_setup.h"
#include "messages/json_msg_simple.h"

#include <functional>
#include <utility>

namespace Network::Brevant {
namespace {

// Each instantiation has the same signature, so different message classes fit one plain function
// pointer type.
template <typename Message> std::unique_ptr<JsonMsg> Make() {
    return std::make_unique<Message>();
}

using Maker = std::unique_ptr<JsonMsg> (*)();
// In the order the names are compared.
const std::pair<const wchar_t*, Maker> kMessages[] = {
    {L"login", Make<JsonMsgLogin>},
    {L"connect", Make<JsonMsgConnect>},
    {L"setup", Make<JsonMsgSetup>},
    {L"call", Make<JsonMsgCall>},
    {L"hang_up", Make<JsonMsgHangUp>},
    {L"server_mode", Make<JsonMsgServerMode>},
    {L"connections_state", Make<JsonMsgConnectState>},
    {L"req-conversations-list", Make<JsonMsgReqConversationsList>},
    {L"conversations-list", Make<JsonMsgConversationsList>},
    {L"conversations-list-update", Make<JsonMsgConversationsListUpdate>},
    {L"intercom-gui-action", Make<JsonMsgIntercomGuiAction>},
};

} // namespace

JsonMsgFactory& JsonMsgFactory::Instance() {
    static JsonMsgFactory factory;
    return factory;
}

std::unique_ptr<JsonMsg> JsonMsgFactory::Create(const std::wstring& name) {
    // Names must match exactly, including case and the mix of '_' and '-'. An unknown name gives
    // null, which the caller has to check.
    for (const auto& [wireName, make] : kMessages) {
        if (name == wireName)
            return make();
    }
    return nullptr;
}

} // namespace Network::Brevant
