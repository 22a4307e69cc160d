/*
 * Converts the conversation list messages to and from JSON. The update message runs the full
 * list's code first and then adds its array of deleted references, so both share one layout for
 * the common part. Two templates handle the arrays, and a null list comes back from a round trip
 * as an empty one.
 */
#include "messages/json_msg_lists.h"

#include "json/value.h"
#include "messages/json_msg_simple.h"

namespace Network::Brevant {
namespace {

// Writes each element's object into an array; an absent list writes an empty array.
template <typename List> void WriteArray(JSON::Value& target, const std::shared_ptr<List>& list) {
    target.SetArray();
    if (!list)
        return;
    for (size_t i = 0; i < list->size(); ++i)
        (*list)[i].ToJson(target.Item(i));
}

// Reads an array member into a new list; false when the member exists and is not an array. An element
// of the wrong shape throws JSON::Exception, which refuses the message.
template <typename List>
bool ReadArray(const JSON::Value& source, const wchar_t* key, std::shared_ptr<List>& list) {
    // A fresh list is made even when the key is absent, so callers never get null, and a list
    // already shared with someone else is left untouched.
    list = std::make_shared<List>();
    const JSON::Value* array = source.FindItem(key);
    if (!array)
        return true;
    if (array->GetType() != JSON::ValueType::Array)
        return false;
    // Sized up front so that each element exists before FromJson fills it in place.
    list->resize(array->Size());
    for (size_t i = 0; i < list->size(); ++i)
        (*list)[i].FromJson(array->ConstItem(i));
    return true;
}

} // namespace

ErrInfo JsonMsgConversationsList::Serialize(JSON::Value& v) const {
    ErrInfo base = JsonMsg::Serialize(v);
    if (!base.IsOk())
        return base;
    Abonent.ToJson(v.Item(L"Abonent"));
    WriteArray(v.Item(L"Conversations"), Conversations);
    return ERR_INFO("Network::Brevant::JsonMsgConversationsList::Serialize");
}

ErrInfo JsonMsgConversationsList::Deserialize(const JSON::Value& v) {
    ErrInfo base = JsonMsg::Deserialize(v);
    if (!base.IsOk())
        return base;
    ErrInfo result = ERR_INFO("Network::Brevant::JsonMsgConversationsList::Deserialize");
    ReadRefMember(v, L"Abonent", Abonent);
    // A refusal here leaves Abonent already overwritten, so a message that failed to deserialize
    // must not be used.
    if (!ReadArray(v, L"Conversations", Conversations))
        return result.SetErrStr(L"wrong 'conversations-list' message!");
    return result;
}

ErrInfo JsonMsgConversationsListUpdate::Serialize(JSON::Value& v) const {
    ErrInfo base = JsonMsgConversationsList::Serialize(v);
    if (!base.IsOk())
        return base;
    WriteArray(v.Item(L"DeletedConversations"), DeletedConversations);
    return ERR_INFO("Network::Brevant::JsonMsgConversationsListUpdate::Serialize");
}

ErrInfo JsonMsgConversationsListUpdate::Deserialize(const JSON::Value& v) {
    // A bad Conversations array is refused here with the base message's error text, before the
    // deleted references are read.
    ErrInfo base = JsonMsgConversationsList::Deserialize(v);
    if (!base.IsOk())
        return base;
    ErrInfo result = ERR_INFO("Network::Brevant::JsonMsgConversationsListUpdate::Deserialize");
    if (!ReadArray(v, L"DeletedConversations", DeletedConversations))
        return result.SetErrStr(L"wrong 'conversations-list-update' message!");
    return result;
}

} // namespace Network::Brevant
