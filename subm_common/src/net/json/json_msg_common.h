#pragma once

#include "net/json/json_msg.h"

#include <cstdint>
#include <string>

namespace Network {

// "ok": answers the message whose id it is made with.
class JsonMsgOk final : public JsonMsg {
public:
    explicit JsonMsgOk(uint32_t ackMsgId = 0);
};

// "error": refuses a request; "code" and "txt" are required on read.
class JsonMsgError final : public JsonMsg {
public:
    JsonMsgError();
    ErrInfo Serialize(JSON::Value& value) const override;
    ErrInfo Deserialize(const JSON::Value& value) override;

    uint32_t _code = 0;
    std::wstring _txt;
};

// "idle": keeps a quiet link alive.
class JsonMsgIdle final : public JsonMsg {
public:
    JsonMsgIdle();
};

// "ping", only recognised on receive.
class JsonMsgPing final : public JsonMsg {
public:
    JsonMsgPing();
};

// "ack", only recognised on receive.
class JsonMsgAck final : public JsonMsg {
public:
    JsonMsgAck();
};

// "attach", only recognised on receive; its three counts are required on read.
class JsonMsgAtt final : public JsonMsg {
public:
    JsonMsgAtt();
    ErrInfo Serialize(JSON::Value& value) const override;
    ErrInfo Deserialize(const JSON::Value& value) override;

    uint32_t _leaderId = 0;
    uint32_t _segCount = 0;
    uint32_t _segNumber = 0;
};

} // namespace Network
