#pragma once

#include "cmn/mutex.h"
#include "cmn/thread_annotations.h"
#include "error/error_state.h"
#include "net/i_udp_sock.h"

#include <atomic>
#include <cstdint>
#include <memory>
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
    ErrInfo Open(const UdpSockParams& params) override EXCLUDES(_stateMutex);
    // Closes and unregisters the wrapped socket and ends any pending retries.
    void Close() override EXCLUDES(_stateMutex);
    void Destroy() override EXCLUDES(_stateMutex);
    ErrInfo SetSendAddr(const SockAddr& address) override EXCLUDES(_stateMutex);
    ErrInfo Send(const void* data, int length, const SockAddr& destination) override EXCLUDES(_stateMutex);
    // For the owner's thread: Open and SetSendAddr change them under the state lock.
    const UdpSockParams& GetParams() override { return _params; }
    IUdpSock* GetUdpSock() override EXCLUDES(_stateMutex);

    // One retry on the re-open thread; true when the entry is done.
    bool TryReopen() EXCLUDES(_stateMutex);
    bool IsOpened() const { return _opened.load(); }
    bool IsQueued() const { return _queued.load(); }
    uint32_t GetId() const { return _id; }

private:
    friend std::shared_ptr<UdpSockAuto> CreateUdpSockAuto(INetManager* manager);

    // The wrapped socket, or null when its manager dropped it; the self reference then moves to released.
    std::shared_ptr<IUdpSock> _Lookup(std::shared_ptr<UdpSockAuto>& released) REQUIRES(_stateMutex);
    void _Write(const std::wstring& text) const;

    std::shared_ptr<IDebugLog> _log;
    const std::wstring _prefix = L"UdpSockAuto: ";
    INetManager* const _manager;
    bool _logging = false;
    std::weak_ptr<IUdpSock> _socket; // set by the constructor
    UdpSockParams _params GUARDED_BY(_stateMutex);
    std::atomic<bool> _opened{false};
    std::atomic<bool> _queued{false};
    std::shared_ptr<UdpSockAuto> _self GUARDED_BY(_stateMutex);
    ErrorState _sendState GUARDED_BY(_stateMutex){L"UdpSockAuto::Send"};
    ErrorState _openState GUARDED_BY(_stateMutex){L"UdpSockAuto::Open"};
    cmn::Mutex _stateMutex; // also keeps a retry and Close apart
    const uint32_t _id;
};

std::shared_ptr<UdpSockAuto> CreateUdpSockAuto(INetManager* manager);

} // namespace Network
