#pragma once

#include "error/error_state.h"
#include "net/base_sock.h"
#include "net/i_udp_sock.h"

#include <atomic>

namespace Network {

// The UDP socket of a socket manager (made by INetManager::CreateUdpSocket). Guarded by its socket
// lock; sends on the caller's thread, receives one datagram per event-thread pass.
class UdpSock final : public IUdpSock, public BaseSock {
public:
    explicit UdpSock(INetManagerImpl* manager);
    ~UdpSock() override;

    ErrInfo Open(const UdpSockParams& params) override;
    void Close() override;
    void Destroy() override;
    ErrInfo SetSendAddr(const SockAddr& address) override;
    ErrInfo Send(const void* data, int length, const SockAddr& destination) override;
    // For the owner's thread: Open replaces them under the socket lock.
    const UdpSockParams& GetParams() override { return _params; }
    IUdpSock* GetUdpSock() override { return this; }

    int GetKind() const override;
    uint32_t GetEventMask() const override;
    bool HandleSocketEvents(uint32_t bits) override;
    void ReportError(ErrInfo err) override REQUIRES(_sockMutex);
    void ReportClose(ErrInfo err) override REQUIRES(_sockMutex);
    uint32_t GetWantedEvents() const override;

private:
    ErrInfo _SendDirect(const void* data, int length, const SockAddr& address);

    UdpSockParams _params GUARDED_BY(_sockMutex);
    ErrorState _sendState GUARDED_BY(_sockMutex){L"UdpSock::Send"};
    std::atomic<bool> _receiving{false}; // open with a receive address
};

} // namespace Network
