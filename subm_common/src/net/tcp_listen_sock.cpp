/*
 * Opens a listening TCP socket and turns incoming connections into TcpSock objects. Open binds,
 * listens and has the manager select the events; on ACCEPT, HandleSocketEvents accepts one
 * connection per call and offers it to the listen manager. The manager's answer becomes the
 * connection's owner, and null refuses it. A failed accept starts a pause in which GetWantedEvents
 * asks for nothing and WakeMsLeft tells how long it still lasts. Both read atomics and take no
 * socket lock.
 */
#include "net/tcp_listen_sock.h"

#include "cmn/timed_lock_guard.h"
#include "net/i_net_manager.h"
#include "net/sock_event.h"
#include "net/tcp_sock.h"
#include "os/ticks.h"
#include "platform/system_error_text.h"
#include "text/format.h"

namespace Network {

TcpListenSock::TcpListenSock(INetManagerImpl* manager) : BaseSock(L"TcpListenSock", manager) {
    _SockLog(0, Format(L"%ls: TCP server socket created (%08X)", _ManagerName(), GetId()));
}

TcpListenSock::~TcpListenSock() {
    Close();
    _SockLog(0, Format(L"%ls: TCP server socket destroyed (%08X)", _ManagerName(), GetId()));
}

int TcpListenSock::GetKind() const {
    return SockKind::LISTEN;
}

uint32_t TcpListenSock::GetEventMask() const {
    return SockEvent::ACCEPT;
}

uint32_t TcpListenSock::GetWantedEvents() const {
    // Without a listen manager connections stay pending; waiting for them would spin. So would waiting
    // for a connection that an accept just failed to take.
    return _accepting && _acceptPausedUntil == 0 ? SockEvent::ACCEPT : 0;
}

// Gives -1 when there is no pause and 0 when it is over. The added millisecond makes up for a
// fraction lost in the conversion: with 180 ms left the result is 181, so a waiter does not wake
// just before the end and find the pause still on.
int64_t TcpListenSock::WakeMsLeft() const {
    const uint64_t until = _acceptPausedUntil;
    if (until == 0)
        return -1;
    const uint64_t now = os::GetTicks();
    return now >= until ? 0 : static_cast<int64_t>(os::TicksToMs(until - now)) + 1;
}

// The exchange clears only the value that was seen to expire. If another thread has changed the
// pause in the meantime, its value stays.
void TcpListenSock::_EndExpiredPause() {
    uint64_t until = _acceptPausedUntil;
    if (until != 0 && os::GetTicks() >= until)
        _acceptPausedUntil.compare_exchange_strong(until, 0);
}

// A would-block result is treated like success: it sets an error-free state and starts no pause.
void TcpListenSock::_NoteAcceptResult(int code) {
    ErrInfo err = ERR_INFO("Network::TcpListenSock::HandleSocketEvents");
    // A connection that went away before it was taken is not a failure.
    if (code != 0 && code != os::kErrWouldBlock) {
        err.SetSysError(code, L"server socket: accept failed");
        _acceptPausedUntil = os::GetTicks() + os::MsToTicks(kAcceptRetryMs);
    }
    _acceptState.SetState(err);
}

void TcpListenSock::ReportError(ErrInfo err) {
    if (_params.listenManager)
        _params.listenManager->OnError(this, err);
}

// Only marks the error as checked; the listen manager is not told of a close.
void TcpListenSock::ReportClose(ErrInfo err) {
    err.SetChecked();
}

// The format must take the manager name, handle, id, local address and error text, in that order.
// The code is passed in because closing the socket may change the last socket error.
ErrInfo TcpListenSock::_Fail(ErrInfo& err, int code, const wchar_t* format) {
    BaseSock::Close();
    return err.SetSysError(code, Format(format, _ManagerName(), GetHandle(), GetId(),
                                        _params.localAddr.ToString(), os::GetSystemErrorText(code)));
}

ErrInfo TcpListenSock::Open(const TcpListenSockParams& params) {
    ErrInfo err = ERR_INFO("Network::TcpListenSock::Open");
    cmn::TimedLockGuard guard(_sockMutex, L"Open");
    BaseSock::Close();
    _accepting = false;
    _acceptPausedUntil = 0;
    _params = params;
    if (!params.localAddr.IsSet())
        return err.SetErrStr(L"server socket: undefined local address for listening");
    const os::SocketHandle handle = os::CreateTcpSocket();
    if (handle == os::kInvalidSocket)
        return err.SetSysError(os::LastSocketError(), L"server socket: create failed");
    _handle = handle;
    if (const int code = os::SetReuseAddress(handle, true); code != 0) {
        BaseSock::Close();
        return err.SetSysError(code, L"server socket: setsockopt SO_REUSEADDR failed");
    }
    if (const int code = os::BindSocket(handle, params.localAddr.Raw()); code != 0)
        return _Fail(err, code,
                     L"%ls: TCP server socket %d (%08X) bind() has failed; host = \"%ls\"; Error: %ls");
    _SockLog(0, Format(L"%ls: open TCP server socket %d (%08X): host = %ls", _ManagerName(), handle, GetId(),
                       params.localAddr.ToString()));
    if (const int code = os::ListenSocket(handle); code != 0)
        return _Fail(err, code,
                     L"%ls: TCP server socket %d (%08X) listen() has failed; host = \"%ls\"; Error: %ls");
    // Set before SelectEvents, so that GetWantedEvents already answers ACCEPT once the manager
    // knows the socket. Without a listen manager the socket still listens, but takes nothing.
    _accepting = params.listenManager != nullptr;
    if (!_manager->SelectEvents(this)) {
        // Read before the close, which could overwrite it.
        const int code = os::LastSocketError();
        _accepting = false;
        BaseSock::Close();
        return err.SetSysError(code, L"server socket: post-open in netmanager failed");
    }
    return err;
}

// Callbacks to the listen manager run under the socket lock, so clearing the pointer under it
// waits for one running on another thread. Once Close has returned, the old listen manager is not
// called until Open sets it again.
void TcpListenSock::Close() {
    _SockLog(0, Format(L"%ls: close TCP server socket %d (%08X)", _ManagerName(), GetHandle(), GetId()));
    _accepting = false;
    _acceptPausedUntil = 0;
    BaseSock::Close();
    cmn::TimedLockGuard guard(_sockMutex, L"");
    _params.listenManager = nullptr;
}

void TcpListenSock::Destroy() {
    Close();
    _manager->DestroySocket(this);
}

bool TcpListenSock::HandleSocketEvents(uint32_t bits) {
    _EndExpiredPause();
    if (!(bits & SockEvent::ACCEPT)) {
        _SockLog(0, Format(L"%ls: TCP server socket %d (%08X): event = %08X", _ManagerName(), GetHandle(),
                           GetId(), bits));
        return false;
    }
    _SockLog(
        0, Format(L"%ls: TCP server socket %d (%08X): event = ACCEPT", _ManagerName(), GetHandle(), GetId()));
    TcpSockParams connection;
    os::SocketHandle accepted;
    {
        cmn::TimedLockGuard guard(_sockMutex, L"server socket: HandleSocketEvents");
        const os::SocketHandle handle = GetHandle();
        if (handle == os::kInvalidSocket || !_params.localAddr.IsSet() || !_params.listenManager)
            return false;
        // The connection starts with the listening socket's settings; accept writes the peer's
        // address into remoteAddr.
        connection = _params;
        connection.remoteAddr.Unset();
        accepted = os::AcceptSocket(handle, connection.remoteAddr.Raw());
        _NoteAcceptResult(accepted == os::kInvalidSocket ? os::LastSocketError() : 0);
        if (accepted == os::kInvalidSocket)
            return false;
    }
    _SockLog(0, Format(L"%ls: TCP server socket %d (%08X): incoming connection from %ls", _ManagerName(),
                       GetHandle(), GetId(), connection.remoteAddr.ToString()));
    auto socket = std::make_shared<TcpSock>(_manager, accepted, connection);
    ITcpSockManager* owner = nullptr;
    {
        // The lock was released while the TcpSock was built, so Close may have cleared the listen
        // manager since the first test. The connection then has no owner and is dropped like a
        // refused one.
        cmn::TimedLockGuard guard(_sockMutex, L"");
        if (_params.listenManager)
            owner = _params.listenManager->OnAccept(this, socket);
    }
    if (!owner)
        return true; // refused: the last reference below closes it
    // The owner has to be in place before registration: a pass without one would read data and
    // drop it in _Deliver.
    socket->SetOwner(owner);
    _manager->AddTcpConnectionSocket(socket);
    return true;
}

} // namespace Network
