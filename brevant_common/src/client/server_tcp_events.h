#pragma once

#include "sync/event.h"
#include "sync/event_ids.h"

#include <memory>
#include <string>
#include <utility>

namespace Network {
class IJsonTcpConnect;
class JsonMsg;
} // namespace Network

namespace BrvClient {

// A server message that is neither "idle" nor a second copy, with the link it came on.
class ServerTcpMessageEvent final : public Sync::EventBase<Sync::kServerTcpMessageEventId> {
public:
    ServerTcpMessageEvent(std::shared_ptr<Network::IJsonTcpConnect> connection,
                          std::shared_ptr<Network::JsonMsg> message)
        : _connection(std::move(connection)), _message(std::move(message)) {}

    const std::shared_ptr<Network::IJsonTcpConnect>& GetConnection() const { return _connection; }
    const std::shared_ptr<Network::JsonMsg>& GetMessage() const { return _message; }

private:
    const std::shared_ptr<Network::IJsonTcpConnect> _connection;
    const std::shared_ptr<Network::JsonMsg> _message;
};

// A server link came up.
class ServerTcpConnectEvent final : public Sync::EventBase<Sync::kServerTcpConnectEventId> {
public:
    explicit ServerTcpConnectEvent(std::shared_ptr<Network::IJsonTcpConnect> connection)
        : _connection(std::move(connection)) {}

    const std::shared_ptr<Network::IJsonTcpConnect>& GetConnection() const { return _connection; }

private:
    const std::shared_ptr<Network::IJsonTcpConnect> _connection;
};

// A server link went down; reason is empty when the link gave none.
class ServerTcpDisconnectEvent final : public Sync::EventBase<Sync::kServerTcpDisconnectEventId> {
public:
    ServerTcpDisconnectEvent(std::shared_ptr<Network::IJsonTcpConnect> connection, std::wstring reason)
        : _connection(std::move(connection)), _reason(std::move(reason)) {}

    const std::shared_ptr<Network::IJsonTcpConnect>& GetConnection() const { return _connection; }
    const std::wstring& GetReason() const { return _reason; }

private:
    const std::shared_ptr<Network::IJsonTcpConnect> _connection;
    const std::wstring _reason;
};

} // namespace BrvClient
