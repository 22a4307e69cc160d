#pragma once

#include "error/error_state.h"
#include "net/i_udp_sock.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

class IDebugLog;

namespace Network {

// A UDP socket that keeps trying: when opening the wrapped socket of its manager fails, it queues
// itself with the process-wide re-open service, which retries every 500 ms until an attempt succeeds,
// the wrapper is closed or its wrapped socket disappears. It keeps itself alive (self reference)
// while open or queued. Lock order: the re-open list, then the wrapper's state lock, then a socket
// lock. Only a retry opens the (then closed) wrapped socket under the state lock; every other call into
// it is made without it, so receiver callbacks may call the wrapper.
class UdpSockAuto final : public IUdpSock, public std::enable_shared_from_this<UdpSockAuto> {
public:
    explicit UdpSockAuto(INetManager* manager);
    ~UdpSockAuto() override;

    // The first attempt's result; a failure leaves the wrapper queued for retries.
    ErrInfo Open(const UdpSockParams& params) override;
    // Closes and unregisters the wrapped socket and ends any pending retries.
    void Close() override;
    void Destroy() override;
    ErrInfo SetSendAddr(const SockAddr& address) override;
    ErrInfo Send(const void* data, int length, const SockAddr& destination) override;
    const UdpSockParams& GetParams() override { return _params; }
    IUdpSock* GetUdpSock() override;

    // One retry on the re-open thread; true when the entry is done.
    bool TryReopen();
    bool IsOpened() const { return _opened.load(); }
    bool IsQueued() const { return _queued.load(); }
    uint32_t GetId() const { return _id; }

private:
    friend std::shared_ptr<UdpSockAuto> CreateUdpSockAuto(INetManager* manager);

    // The wrapped socket, or null when its manager dropped it; the self reference then moves to released.
    std::shared_ptr<IUdpSock> _Lookup(std::shared_ptr<UdpSockAuto>& released);
    void _Write(const std::wstring& text) const;

    std::shared_ptr<IDebugLog> _log;
    const std::wstring _prefix = L"UdpSockAuto: ";
    INetManager* const _manager;
    bool _logging = false;
    std::weak_ptr<IUdpSock> _socket;
    UdpSockParams _params;
    std::atomic<bool> _opened{false};
    std::atomic<bool> _queued{false};
    std::shared_ptr<UdpSockAuto> _self;
    ErrorState _sendState{L"UdpSockAuto::Send"};
    ErrorState _openState{L"UdpSockAuto::Open"};
    std::mutex _stateMutex; // _self, _sendState, _openState, a retry against Close
    const uint32_t _id;
};

std::shared_ptr<UdpSockAuto> CreateUdpSockAuto(INetManager* manager);

} // namespace Network
