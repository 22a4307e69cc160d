#pragma once

#include "net/base_sock.h"
#include "net/i_tcp_sock.h"
#include "net/send_queue.h"

#include <atomic>
#include <cstdint>
#include <vector>

namespace Network {

// The TCP socket of a socket manager: outgoing (INetManager::CreateTcpSocket) or accepted by a
// listening socket. Output is queued and written by the event thread, which also reads (at most
// kMaxReceivePerPass bytes a pass) and calls the owner with the socket lock held. Send takes no socket
// lock. Lock order: socket lock, then the send queue.
class TcpSock final : public ITcpSock, public BaseSock {
public:
    static constexpr uint64_t kMaxReceivePerPass = 256 * 1024;
    static constexpr uint64_t kDefaultSendQueueLimit = 64ull * 1024 * 1024;

    // An outgoing socket, closed.
    explicit TcpSock(INetManagerImpl* manager);
    // An accepted connection: connected, its events selected at once.
    TcpSock(INetManagerImpl* manager, os::SocketHandle accepted, const TcpSockParams& params);
    ~TcpSock() override;

    ErrInfo Open(const TcpSockParams& params) override;
    void Close() override;
    void Destroy() override;
    ErrInfo Send(std::shared_ptr<Packet> packet) override;
    ErrInfo Send(const void* data, uint64_t length) override;
    // For the owner's thread: Open replaces them under the socket lock.
    const TcpSockParams& GetParams() override { return _params; }
    TcpState GetState() override;

    int GetKind() const override;
    uint32_t GetEventMask() const override;
    bool HandleSocketEvents(uint32_t bits) override;
    bool HasPendingOutput() override;
    bool IsConnecting() const override { return _state == TcpState::Connecting; }
    int64_t ConnectMsLeft() const override;
    void ReportError(ErrInfo err) override REQUIRES(_sockMutex);
    void ReportClose(ErrInfo err) override REQUIRES(_sockMutex);
    uint32_t GetWantedEvents() const override;

    // The owner of an accepted connection, set before it is registered.
    void SetOwner(ITcpSockManager* owner);
    // Queued bytes past which Send fails and the link is dropped.
    void SetSendQueueLimitForTest(uint64_t bytes) { _sendQueueLimit = bytes; }

private:
    enum class ReadEnd { Drained, Ended, Limit, Failed };

    ErrInfo _OpenFailure(ErrInfo& err, int code, const wchar_t* text) REQUIRES(_sockMutex);
    // Writes queued packets until the queue is empty or the socket would block; true when bytes went.
    bool _SendQueued(os::SocketHandle handle, ErrInfo& sendError, bool& sent) REQUIRES(_sockMutex);
    ReadEnd _Receive(os::SocketHandle handle, ErrInfo& receiveError) REQUIRES(_sockMutex);
    void _Deliver(bool connected);
    std::wstring _EventNames(uint32_t bits) const;

    TcpSockParams _params GUARDED_BY(_sockMutex);
    // _params.maxSendChunk for Send, which takes no socket lock.
    std::atomic<uint32_t> _maxSendChunk{TcpSockParams::kDefaultChunk};
    SendQueue _queue;
    uint64_t _headSent GUARDED_BY(_sockMutex) = 0; // bytes of the head packet already written
    std::atomic<bool> _writable{true};
    bool _readable GUARDED_BY(_sockMutex) = true;
    std::atomic<TcpState> _state{TcpState::Closed};
    std::atomic<uint64_t> _connectDeadline{0}; // os::GetTicks at which a connect in progress fails
    std::vector<std::shared_ptr<Packet>> _received GUARDED_BY(_sockMutex);
    std::atomic<uint64_t> _sendQueueLimit{kDefaultSendQueueLimit};
    std::atomic<bool> _overflow{false};
};

} // namespace Network
