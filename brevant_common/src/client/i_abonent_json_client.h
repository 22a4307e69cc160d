#pragma once

#include "error/err_info.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Network {
class IJsonTcpConnect;
namespace Brevant {
class JsonMsgIntercomGuiAction;
class JsonMsgReqConversationsList;
class JsonMsgSetup;
class JsonMsgLogin;
class JsonMsgConnect;
class JsonMsgConnectState;
} // namespace Brevant
} // namespace Network

namespace BrvClient {

// One server link to keep: server "A" or "B", its address and JSON port, and the local address to
// connect from (port 0: any).
struct JsonClientConfig {
    std::wstring Name;
    std::wstring ServerAddress;
    uint32_t ServerPort = 0;
    std::wstring SelfAddress;
    uint32_t SelfPort = 0;
    friend bool operator==(const JsonClientConfig&, const JsonClientConfig&) = default;
};

// The client's name for link index of its list, also the peer id of that link's connections.
std::wstring JsonClientLinkName(const JsonClientConfig& config, size_t index);

// The state of one configured link: its server and its Network::TcpState (0 when it has no connection).
struct JsonClientState {
    std::wstring ServerAddress;
    uint32_t ServerPort = 0;
    int32_t State = 0;
};

// The desktop's redundant control links to servers A and B on both networks. Links and messages reach
// the owner as ServerTcpConnectEvent, ServerTcpMessageEvent and ServerTcpDisconnectEvent; Send puts one
// message on every connected link.
class IAbonentJsonClient {
public:
    virtual ~IAbonentJsonClient() = default;

    // A new list of links (list given, reconnect false) or a reconnect request (no list, true).
    virtual void SetConfig(const std::vector<JsonClientConfig>* list, bool reconnect) = 0;
    virtual ErrInfo Start() = 0;
    virtual ErrInfo Stop() = 0;
    // Fills out (when given) with one entry per link; returns the number of connected links.
    virtual uint32_t GetConnectionsState(std::vector<JsonClientState>* out) = 0;
    virtual uint32_t SendOk(uint32_t ackMsgId) = 0;
    virtual uint32_t SendError(uint32_t ackMsgId, const wchar_t* text) = 0;
    // Each returns the message's msg_id, whether or not a link was connected.
    virtual uint32_t Send(const Network::Brevant::JsonMsgIntercomGuiAction& message) = 0;
    virtual uint32_t Send(const Network::Brevant::JsonMsgReqConversationsList& message) = 0;
    virtual uint32_t Send(const Network::Brevant::JsonMsgSetup& message) = 0;
    virtual uint32_t Send(const Network::Brevant::JsonMsgLogin& message) = 0;
    virtual uint32_t Send(const Network::Brevant::JsonMsgConnect& message) = 0;
    virtual uint32_t Send(const Network::Brevant::JsonMsgConnectState& message) = 0;
};

} // namespace BrvClient
