#pragma once

#include "error/error_state.h"
#include "net/base_sock.h"
#include "net/i_tcp_listen_sock.h"

#include <atomic>
#include <cstdint>

namespace Network {

// The listening TCP socket of a socket manager (INetManager::CreateServerSocket). Guarded by its socket
// lock; accepts on the event thread and registers each connection its listen manager takes. After an
// accept failure (no free descriptor, say) it stops waiting for connections for kAcceptRetryMs.
class TcpListenSock final : public ITcpListenSock, public BaseSock {
public:
    static constexpr uint32_t kAcceptRetryMs = 300;

    explicit TcpListenSock(INetManagerImpl* manager);
    ~TcpListenSock() override;

    ErrInfo Open(const TcpListenSockParams& params) override;
    void Close() override;
    void Destroy() override;

    int GetKind() const override;
    uint32_t GetEventMask() const override;
    bool HandleSocketEvents(uint32_t bits) override;
    void ReportError(ErrInfo err) override REQUIRES(_sockMutex);
    void ReportClose(ErrInfo err) override REQUIRES(_sockMutex);
    uint32_t GetWantedEvents() const override;
    int64_t WakeMsLeft() const override;

private:
    ErrInfo _Fail(ErrInfo& err, int code, const wchar_t* format) REQUIRES(_sockMutex);
    // code: 0 when a connection was taken, else the accept's error code.
    void _NoteAcceptResult(int code);
    void _EndExpiredPause();

    TcpListenSockParams _params GUARDED_BY(_sockMutex);
    std::atomic<bool> _accepting{false};               // open with a listen manager
    std::atomic<uint64_t> _acceptPausedUntil{0};       // os::GetTicks; 0 while not paused
    ErrorState _acceptState{L"TcpListenSock::Accept"}; // event thread only
};

} // namespace Network
