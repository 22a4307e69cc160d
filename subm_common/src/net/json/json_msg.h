#pragma once

#include "error/err_info.h"
#include "json/value.h"
#include "net/packet.h"
#include "net/sock_addr.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Network {

class IJsonMsgFactory;

// The base of every message on a JSON/TCP link: the common keys, the frame form and the reading of a
// received value. Each object takes the next process-wide message id (never 0) when it is made. Made on
// any thread; read-only once handed to a link, so one object may be sent on several links.
class JsonMsg {
public:
    explicit JsonMsg(std::wstring name);
    virtual ~JsonMsg() = default;

    // Writes the common keys into value (made an object). Subclasses run this first.
    virtual ErrInfo Serialize(JSON::Value& value) const;
    // Reads the common keys ("msg" is read by FromValue); a missing or mistyped "msg_id" is a failure.
    virtual ErrInfo Deserialize(const JSON::Value& value);

    // The frame: UTF-8 JSON text, one 0x00 byte, the attachment. request adds "req": 1 to the frame only.
    // maxSize (0: none) bounds the growth of a packet that is too small; a failure leaves it unchanged.
    ErrInfo ToPacket(Packet& packet, bool request, size_t maxSize = 0) const;
    // The compact JSON text of the message.
    ErrInfo ToString(std::wstring& text) const;
    // The text for log lines; "ERROR:" and the failure's full text when it cannot be written.
    std::wstring ToString() const;

    // A new message for the value by its "msg" name (the common names here, any other through the
    // factory), or null when the value is not a complete message. peer, when given, becomes _peer.
    static std::unique_ptr<JsonMsg> FromValue(const JSON::Value& value, IJsonMsgFactory* factory,
                                              const SockAddr* peer);

    // Makes next the id that the next message takes (for tests of the counter).
    static void SetNextMsgIdForTest(uint32_t next);

    std::wstring _name;               // "msg"
    uint32_t _msgId = 0;              // "msg_id"
    SockAddr _peer;                   // the sender of a received message; unset otherwise
    bool _req = false;                // "req"
    uint32_t _ackMsgId = 0;           // "ack_msg_id": the message answered; 0 = none
    uint64_t _att = 0;                // "att"; 0 = none
    std::vector<uint8_t> _attachment; // bytes after the frame's 0x00
};

// Makes the product's messages by name.
class IJsonMsgFactory {
public:
    virtual ~IJsonMsgFactory() = default;
    // A new message in its initial state, or null for a name the factory does not know.
    virtual std::unique_ptr<JsonMsg> Create(const std::wstring& name) = 0;
};

} // namespace Network
