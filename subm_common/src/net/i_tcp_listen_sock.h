#pragma once

#include "error/err_info.h"
#include "net/i_tcp_sock.h"

#include <memory>

namespace Network {

class ITcpListenSock;
class TcpSock;

// Decides who owns each accepted connection. Called on the manager's event thread with the listening
// socket's lock held.
class ITcpListenSockManager {
public:
    virtual ~ITcpListenSockManager() = default;
    // The owner of the new connection, or null to refuse it (it is closed at once).
    virtual ITcpSockManager* OnAccept(ITcpListenSock* listener, std::shared_ptr<TcpSock> connection) = 0;
    virtual void OnError(ITcpListenSock* listener, ErrInfo err) = 0;
};

// The template of every accepted connection (its local address is the address listened on), and the
// listen manager (not owned).
struct TcpListenSockParams : TcpSockParams {
    ITcpListenSockManager* listenManager = nullptr;
};

// A listening TCP socket of a socket manager. Open and Close on any thread; accepting on the event
// thread, one connection per ACCEPT event.
class ITcpListenSock {
public:
    virtual ~ITcpListenSock() = default;
    virtual ErrInfo Open(const TcpListenSockParams& params) = 0;
    // Closes the handle and forgets the listen manager.
    virtual void Close() = 0;
    // Close, then the socket leaves its manager.
    virtual void Destroy() = 0;
};

} // namespace Network
