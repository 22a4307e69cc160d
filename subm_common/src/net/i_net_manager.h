#pragma once

#include <memory>
#include <string>

namespace Network {

class BaseSock;
class IUdpSock;
class ITcpSock;
class ITcpListenSock;

// A named socket manager: one event thread drives every socket created through it. Sockets are
// created and destroyed from any thread; Stop and the destructor must not run on the event thread.
class INetManager {
public:
    virtual ~INetManager() = default;

    // True when the event thread runs afterwards; false when the manager has no event.
    virtual bool Start() = 0;
    // Ends and joins the event thread; registered sockets stay with their owners, no longer driven.
    virtual void Stop() = 0;
    virtual bool IsRunning() = 0;
    // New, unopened sockets, registered with the manager.
    virtual std::shared_ptr<IUdpSock> CreateUdpSocket() = 0;
    virtual std::shared_ptr<ITcpSock> CreateTcpSocket() = 0;
    virtual std::shared_ptr<ITcpListenSock> CreateServerSocket() = 0;
    virtual bool IsLogging() = 0;
    // True when called on the manager's event thread (for checks of callers' preconditions).
    virtual bool IsOnEventThread() { return false; }
};

// The manager as the socket classes see it.
class INetManagerImpl : public INetManager {
public:
    virtual const std::wstring& GetName() = 0;
    virtual bool IsSocketLogging() = 0;
    // Registers an accepted connection.
    virtual void AddTcpConnectionSocket(std::shared_ptr<BaseSock> socket) = 0;
    // Makes the open socket non-blocking and has the event thread wait for its events; false when the
    // socket is closed or the system refuses (the system's code is then the last socket error).
    virtual bool SelectEvents(BaseSock* socket) = 0;
    // Wakes the event thread (queued output).
    virtual void Wake() = 0;
    // Unregisters the socket at the next pass; twice, or for a socket not registered, changes nothing.
    virtual void DestroySocket(BaseSock* socket) = 0;
};

// startThread: start the event thread at once. The caller owns the new manager and deletes it (the
// desktop brain shares it with its server client by shared pointer; the last holder deletes it), off its
// event thread and after every socket made through it is destroyed.
INetManager* CreateNetManager(const std::wstring& name, bool startThread);

} // namespace Network
