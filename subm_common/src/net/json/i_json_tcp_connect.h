#pragma once

#include "error/err_info.h"
#include "net/i_tcp_sock.h"

#include <cstdint>
#include <memory>
#include <string>

namespace Network {

class JsonMsg;

// One JSON link over a TCP socket, shared by the manager's table, handlers and callers. Every operation
// may be called from any thread; a link that has gone down keeps answering (no socket, state Closed).
class IJsonTcpConnect {
public:
    virtual ~IJsonTcpConnect() = default;

    virtual void SetPeerId(const std::wstring& peerId) = 0;
    virtual std::wstring GetPeerId() = 0;
    // Null once the link has been disconnected.
    virtual std::shared_ptr<ITcpSock> GetSocket() = 0;
    virtual bool IsOutgoing() = 0;
    virtual TcpState GetState() = 0;
    // Tick counts (os::GetTicks) of the last received chunk and of the last queued message.
    virtual uint64_t GetLastRecvTime() = 0;
    virtual uint64_t GetLastSendTime() = 0;
    // Queues the message; no answer is awaited.
    virtual ErrInfo Post(const JsonMsg& msg) = 0;
    // Queues the message as a request and blocks until the message answering its msg_id arrives or the
    // reply timeout passes. An "error" answer fails with its text and is still handed out. Never call
    // on the event thread of the socket manager that serves the link.
    virtual ErrInfo Send(const JsonMsg& msg, std::shared_ptr<JsonMsg>& reply) = 0;
    // Takes the link out of its manager and destroys its socket; no handler hears of it.
    virtual void Disconnect() = 0;
    // "address:port" of the peer, also after the link went down.
    virtual std::wstring GetRemoteAddrText() = 0;
};

// Gets the events of a manager's links: on the socket manager's event thread, except a link dropped by
// the idle check (OnDisconnect on the thread that runs CheckIdle). Exactly one of OnDisconnect and
// OnError reports the end of a link the program did not disconnect itself.
class IJsonTcpReceiver {
public:
    virtual ~IJsonTcpReceiver() = default;
    virtual void OnAccept(const std::shared_ptr<IJsonTcpConnect>& connection) = 0;
    virtual void OnConnect(const std::shared_ptr<IJsonTcpConnect>& connection) = 0;
    virtual void OnDisconnect(const std::shared_ptr<IJsonTcpConnect>& connection) = 0;
    virtual void OnMessage(const std::shared_ptr<IJsonTcpConnect>& connection,
                           const std::shared_ptr<JsonMsg>& msg) = 0;
    virtual void OnError(const std::shared_ptr<IJsonTcpConnect>& connection, ErrInfo err) = 0;
};

} // namespace Network
