#pragma once

#include "error/err_info.h"
#include "net/packet.h"
#include "net/sock_addr.h"

#include <cstdint>
#include <memory>

namespace Network {

class INetManager;
class IUdpSock;

// Gets a UDP socket's datagrams and failures, on the manager's event thread with the socket lock held
// (the lock is recursive: the receiver may call back into the socket).
class IUdpReceiver {
public:
    virtual ~IUdpReceiver() = default;
    // One datagram; its size is the number of bytes received.
    virtual void OnReceive(IUdpSock* socket, std::shared_ptr<Packet> datagram, SockAddr from) = 0;
    virtual void OnError(IUdpSock* socket, ErrInfo err) = 0;
    // Never called by a UDP socket, which selects no close event.
    virtual void OnClose(IUdpSock* socket, ErrInfo err) { (void)socket, (void)err; }
};

struct UdpSockParams {
    static constexpr uint32_t kDefaultRecvSize = 1432;

    SockAddr recvAddr; // unset: not bound, nothing received
    SockAddr sendAddr; // default destination of Send
    int32_t broadcast = 0;
    uint32_t recvSize = kDefaultRecvSize; // bytes reserved for each datagram; longer ones are failures
    IUdpReceiver* receiver = nullptr;     // not owned; valid until the socket is closed
};

// An IPv4 datagram socket of a socket manager. Open, Close, Send and SetSendAddr run on any thread;
// receiving runs on the manager's event thread.
class IUdpSock {
public:
    virtual ~IUdpSock() = default;
    virtual ErrInfo Open(const UdpSockParams& params) = 0;
    // Closes the handle and forgets the receiver: no datagram reaches it after Close returns.
    virtual void Close() = 0;
    // Close, then the socket leaves its manager.
    virtual void Destroy() = 0;
    virtual ErrInfo SetSendAddr(const SockAddr& address) = 0;
    // One datagram, to destination when it is set, else to the default destination.
    virtual ErrInfo Send(const void* data, int length, const SockAddr& destination) = 0;
    virtual const UdpSockParams& GetParams() = 0;
    // The socket that talks to the receiver (a wrapper answers with the socket it wraps; null when gone).
    virtual IUdpSock* GetUdpSock() = 0;
};

std::shared_ptr<IUdpSock> CreateUdpSock(INetManager* manager);

} // namespace Network
