#pragma once

#include "net/json/i_json_tcp_connect.h"
#include "net/json/json_msg.h"
#include "sync/event.h"

#include <memory>
#include <string>

namespace BrvClient {

inline constexpr int32_t kServerTcpMessageEventId = 2;
inline constexpr int32_t kServerTcpConnectEventId = 3;
inline constexpr int32_t kServerTcpDisconnectEventId = 4;

// A server message that is not "idle" and not a second copy, with the link it came on.
class ServerTcpMessageEvent final : public Sync::EventBase<kServerTcpMessageEventId> {
public:
    ServerTcpMessageEvent(std::shared_ptr<Network::IJsonTcpConnect> link,
                          std::shared_ptr<Network::JsonMsg> message)
        : Link(std::move(link)), Message(std::move(message)) {}
    const std::shared_ptr<Network::IJsonTcpConnect> Link;
    const std::shared_ptr<Network::JsonMsg> Message;
};

// A link came up.
class ServerTcpConnectEvent final : public Sync::EventBase<kServerTcpConnectEventId> {
public:
    explicit ServerTcpConnectEvent(std::shared_ptr<Network::IJsonTcpConnect> link) : Link(std::move(link)) {}
    const std::shared_ptr<Network::IJsonTcpConnect> Link;
};

// A link went down; the reason is empty when there is none.
class ServerTcpDisconnectEvent final : public Sync::EventBase<kServerTcpDisconnectEventId> {
public:
    ServerTcpDisconnectEvent(std::shared_ptr<Network::IJsonTcpConnect> link, std::wstring reason)
        : Link(std::move(link)), Reason(std::move(reason)) {}
    const std::shared_ptr<Network::IJsonTcpConnect> Link;
    const std::wstring Reason;
};

} // namespace BrvClient
