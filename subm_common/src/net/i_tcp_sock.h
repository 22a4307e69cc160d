#pragma once

#include "error/err_info.h"
#include "net/packet.h"
#include "net/sock_addr.h"

#include <cstdint>
#include <memory>

namespace Network {

class ITcpSock;

enum class TcpState { Closed = 0, Connecting = 1, Connected = 2 };

// The owner of a TCP socket. Called on the manager's event thread with the socket lock held (recursive:
// the owner may call Send, Close or Destroy from here); never called by Open.
class ITcpSockManager {
public:
    virtual ~ITcpSockManager() = default;
    virtual void OnConnect(ITcpSock* socket) = 0;
    // One chunk as the network delivered it; the answer is not used.
    virtual bool OnDataReceived(ITcpSock* socket, std::shared_ptr<Packet> chunk) = 0;
    virtual void OnError(ITcpSock* socket, ErrInfo err) = 0;
    virtual void OnClose(ITcpSock* socket, ErrInfo err) { OnError(socket, err); }
};

struct TcpSockParams {
    static constexpr uint32_t kDefaultChunk = 8192;
    static constexpr uint32_t kDefaultConnectTimeoutMs = 20000;

    SockAddr localAddr;                    // bound before connecting when set
    SockAddr remoteAddr;                   // the peer
    uint32_t maxSendChunk = kDefaultChunk; // bytes per packet when bytes are sent
    uint32_t recvSize = kDefaultChunk;     // bytes reserved for each received chunk
    ITcpSockManager* owner = nullptr;      // not owned
    // Select the events only after a blocking connect (which then completes within Open).
    bool registerAfterConnect = false;
    // A connect still in progress after this long fails with a timeout; 0: the default.
    uint32_t connectTimeoutMs = kDefaultConnectTimeoutMs;
};

// An IPv4 stream socket of a socket manager. Send queues on any thread; the event thread writes, reads
// and calls the owner.
class ITcpSock {
public:
    virtual ~ITcpSock() = default;
    // An outgoing connection; success while the connect is still in progress.
    virtual ErrInfo Open(const TcpSockParams& params) = 0;
    virtual void Close() = 0;
    // Close, then the socket leaves its manager.
    virtual void Destroy() = 0;
    // Queues the packet, which the caller does not change afterwards.
    virtual ErrInfo Send(std::shared_ptr<Packet> packet) = 0;
    // Cuts the bytes into packets of at most the maximum send chunk and queues them.
    virtual ErrInfo Send(const void* data, uint64_t length) = 0;
    virtual const TcpSockParams& GetParams() = 0;
    virtual TcpState GetState() = 0;
};

} // namespace Network
