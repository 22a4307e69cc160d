/*
 * Converts messages to wire frames and received JSON values back to messages. On the way out,
 * ToPacket and ToString both call the virtual Serialize, so a subclass's keys join the common
 * ones. On the way in, FromValue chooses the class by name and the virtual Deserialize fills it.
 * The id counter is the only state shared between messages, and each construction draws from it,
 * even for a received message whose id is then overwritten.
 */
#include "net/json/json_msg.h"

#include "net/json/json_msg_common.h"
#include "text/format.h"

#include <algorithm>
#include <atomic>
#include <exception>

namespace Network {
namespace {

std::atomic<uint32_t> g_nextMsgId{1};

// fetch_add returns the value before the increment. With the counter at 4294967295 that id is
// handed out and the counter wraps to 0; the next call draws 0, discards it and takes 1.
uint32_t TakeMsgId() {
    const uint32_t id = g_nextMsgId.fetch_add(1);
    return id != 0 ? id : g_nextMsgId.fetch_add(1);
}

// A null e comes from the catch-all handlers, where no exception object is at hand; it gets the
// same fixed wording as an empty what().
ErrInfo& SetExceptionText(ErrInfo& err, const std::exception* e) {
    if (e && e->what() && *e->what())
        return err.SetErrStr(e->what());
    return err.SetErrStr(L"Unknown exception");
}

// The built-in names are tested first, so a factory can't replace them. Without a factory an
// unknown name gives null.
std::unique_ptr<JsonMsg> CreateByName(const std::wstring& name, IJsonMsgFactory* factory) {
    if (name == L"idle")
        return std::make_unique<JsonMsgIdle>();
    if (name == L"ping")
        return std::make_unique<JsonMsgPing>();
    if (name == L"ack")
        return std::make_unique<JsonMsgAck>();
    if (name == L"attach")
        return std::make_unique<JsonMsgAtt>();
    if (name == L"error")
        return std::make_unique<JsonMsgError>();
    if (name == L"ok")
        return std::make_unique<JsonMsgOk>();
    return factory ? factory->Create(name) : nullptr;
}

} // namespace

JsonMsg::JsonMsg(std::wstring name) : _name(std::move(name)), _msgId(TakeMsgId()) {}

void JsonMsg::SetNextMsgIdForTest(uint32_t next) {
    g_nextMsgId = next;
}

ErrInfo JsonMsg::Serialize(JSON::Value& value) const {
    value.Item(L"msg").SetString(_name);
    value.Item(L"msg_id").SetUInt(_msgId);
    // The optional keys are left out at their default values, and Deserialize reads a missing
    // "ack_msg_id" or "att" as 0.
    if (_req)
        value.Item(L"req").SetInt(1);
    if (_ackMsgId != 0)
        value.Item(L"ack_msg_id").SetUInt(_ackMsgId);
    if (_att != 0)
        value.Item(L"att").SetInt64(static_cast<int64_t>(_att));
    return ERR_INFO("Network::JsonMsg::Serialize");
}

ErrInfo JsonMsg::Deserialize(const JSON::Value& value) {
    ErrInfo err = ERR_INFO("Network::JsonMsg::Deserialize");
    try {
        _msgId = value.ConstItem(L"msg_id").AsUInt();
    } catch (const std::exception& e) {
        return SetExceptionText(err, &e);
    }
    _ackMsgId = value.GetUInt(L"ack_msg_id", 0);
    _att = value.GetUInt(L"att", 0);
    return err;
}

ErrInfo JsonMsg::ToPacket(Packet& packet, bool request, size_t maxSize) const {
    ErrInfo err = ERR_INFO("Network::JsonMsg::ToPacket");
    try {
        JSON::Value value;
        if (ErrInfo serialized = Serialize(value); !serialized.IsOk())
            return serialized;
        if (request)
            value.Item(L"req").SetInt(1);
        std::string utf8;
        value.ToUtf8Text(utf8);
        if (utf8.empty())
            return err.SetErrStr(L"Can not deserialize msg");
        // A 20-byte text with a 5-byte attachment needs 26 bytes, the extra one being the zero
        // byte.
        const uint64_t needed = utf8.size() + 1 + _attachment.size();
        // maxSize counts only when the packet must grow: with a capacity of 100 and a maxSize of
        // 50, an 80-byte frame is still written. The refusal comes before Reserve and Resize, so
        // the packet keeps its old content.
        if (packet.Capacity() < needed) {
            if (maxSize != 0 && maxSize < needed)
                return err.SetErrStr(L"Can not deserialize msg. Packet too small");
            packet.Reserve(needed);
        }
        packet.Resize(needed);
        // The write pointer is taken after Reserve and Resize, since either may move the buffer.
        uint8_t* out = std::copy(utf8.begin(), utf8.end(), packet.Data());
        *out++ = 0;
        std::copy(_attachment.begin(), _attachment.end(), out);
    } catch (const std::exception& e) {
        return SetExceptionText(err, &e);
    } catch (...) {
        return SetExceptionText(err, nullptr);
    }
    return err;
}

ErrInfo JsonMsg::ToString(std::wstring& text) const {
    ErrInfo err = ERR_INFO("Network::JsonMsg::ToString");
    try {
        JSON::Value value;
        if (ErrInfo serialized = Serialize(value); !serialized.IsOk())
            return serialized;
        // Cleared only once Serialize has succeeded, so a refusal there leaves the caller's text
        // as it was.
        text.clear();
        value.ToText(text);
    } catch (const std::exception& e) {
        return SetExceptionText(err, &e);
    } catch (...) {
        return SetExceptionText(err, nullptr);
    }
    return err;
}

std::wstring JsonMsg::ToString() const {
    std::wstring text;
    ErrInfo err = ToString(text);
    if (err.IsOk())
        return text;
    // The failure travels on in the returned text, so it is marked as handled here.
    err.SetChecked();
    return Format(L"ERROR:%ls", err.ToString(false));
}

std::unique_ptr<JsonMsg> JsonMsg::FromValue(const JSON::Value& value, IJsonMsgFactory* factory,
                                            const SockAddr* peer) {
    try {
        // The type is tested before FindItem, so a received array or number is refused without a
        // key lookup.
        const JSON::Value* name =
            value.GetType() == JSON::ValueType::Object ? value.FindItem(L"msg") : nullptr;
        if (!name || name->GetType() != JSON::ValueType::String || name->AsString().empty())
            return nullptr;
        std::unique_ptr<JsonMsg> msg = CreateByName(name->AsString(), factory);
        if (!msg)
            return nullptr;
        // A refused message's failure stays unhandled and reports itself.
        if (!msg->Deserialize(value).IsOk())
            return nullptr;
        if (peer)
            msg->_peer = *peer;
        return msg;
    } catch (...) {
        // An exception from the factory or from reading a key ends as null too, so one bad value
        // can't break the receive loop that calls this.
        return nullptr;
    }
}

} // namespace Network
