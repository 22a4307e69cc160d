#pragma once

#include "net/base_sock.h"
#include "net/i_tcp_listen_sock.h"

#include <atomic>

namespace Network {

// The listening TCP socket of a socket manager (INetManager::CreateServerSocket). Guarded by its socket
// lock; accepts on the event thread and registers each connection its listen manager takes.
class TcpListenSock final : public ITcpListenSock, public BaseSock {
public:
    explicit TcpListenSock(INetManagerImpl* manager);
    ~TcpListenSock() override;

    ErrInfo Open(const TcpListenSockParams& params) override;
    void Close() override;
    void Destroy() override;

    int GetKind() const override;
    uint32_t GetEventMask() const override;
    bool HandleSocketEvents(uint32_t bits) override;
    void ReportError(ErrInfo err) override;
    void ReportClose(ErrInfo err) override;
    uint32_t GetWantedEvents() const override;

private:
    ErrInfo _Fail(ErrInfo& err, int code, const wchar_t* format);

    TcpListenSockParams _params;
    std::atomic<bool> _accepting{false}; // open with a listen manager
};

} // namespace Network
