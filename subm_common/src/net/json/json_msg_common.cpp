/*
 * Defines the messages with built-in names, which differ mostly in the name they pass to the base
 * class. Error and attach also carry keys of their own, and their Serialize and Deserialize run
 * the base step first and return its failure at once.
 */
#include "net/json/json_msg_common.h"

#include <exception>

namespace Network {
namespace {

ErrInfo& SetReadFailure(ErrInfo& err, const std::exception& e) {
    return err.SetErrStr(e.what() && *e.what() ? e.what() : "Unknown exception");
}

} // namespace

// With the default id of 0 the message answers nothing, and the base class leaves "ack_msg_id"
// out.
JsonMsgOk::JsonMsgOk(uint32_t ackMsgId) : JsonMsg(L"ok") {
    _ackMsgId = ackMsgId;
}

JsonMsgIdle::JsonMsgIdle() : JsonMsg(L"idle") {}

JsonMsgPing::JsonMsgPing() : JsonMsg(L"ping") {}

JsonMsgAck::JsonMsgAck() : JsonMsg(L"ack") {}

JsonMsgError::JsonMsgError() : JsonMsg(L"error") {}

ErrInfo JsonMsgError::Serialize(JSON::Value& value) const {
    if (ErrInfo base = JsonMsg::Serialize(value); !base.IsOk())
        return base;
    value.Item(L"code").SetUInt(_code);
    value.Item(L"txt").SetString(_txt);
    return ERR_INFO("Network::JsonMsgError::Serialize");
}

ErrInfo JsonMsgError::Deserialize(const JSON::Value& value) {
    if (ErrInfo base = JsonMsg::Deserialize(value); !base.IsOk())
        return base;
    ErrInfo err = ERR_INFO("Network::JsonMsgError::Deserialize");
    try {
        // Both keys must be present with the right type. If "txt" fails, _code has already been
        // changed, so a failed message must be discarded, as FromValue does.
        _code = value.ConstItem(L"code").AsUInt();
        _txt = value.ConstItem(L"txt").AsString();
    } catch (const std::exception& e) {
        SetReadFailure(err, e);
    }
    return err;
}

JsonMsgAtt::JsonMsgAtt() : JsonMsg(L"attach") {}

ErrInfo JsonMsgAtt::Serialize(JSON::Value& value) const {
    if (ErrInfo base = JsonMsg::Serialize(value); !base.IsOk())
        return base;
    value.Item(L"leader_id").SetUInt(_leaderId);
    value.Item(L"seg_count").SetUInt(_segCount);
    value.Item(L"seg_number").SetUInt(_segNumber);
    return ERR_INFO("Network::JsonMsgAtt::Serialize");
}

ErrInfo JsonMsgAtt::Deserialize(const JSON::Value& value) {
    if (ErrInfo base = JsonMsg::Deserialize(value); !base.IsOk())
        return base;
    ErrInfo err = ERR_INFO("Network::JsonMsgAtt::Deserialize");
    try {
        // The keys are read in turn and the first bad one ends the reading, leaving the later
        // fields at their old values.
        _leaderId = value.ConstItem(L"leader_id").AsUInt();
        _segCount = value.ConstItem(L"seg_count").AsUInt();
        _segNumber = value.ConstItem(L"seg_number").AsUInt();
    } catch (const std::exception& e) {
        SetReadFailure(err, e);
    }
    return err;
}

} // namespace Network
