/*
 * Sends and receives datagrams for one receiver. Open creates the socket and binds it if a receive
 * address is set; only a bound socket waits for READ. HandleSocketEvents then takes one datagram
 * per call and hands it to the receiver under the socket lock. Send goes straight to the system on
 * the caller's thread, with no queue, to the given destination or else to the stored send address.
 */
#include "net/udp_sock.h"

#include "cmn/timed_lock_guard.h"
#include "log/debug_log.h"
#include "net/i_net_manager.h"
#include "net/sock_event.h"
#include "platform/system_error_text.h"
#include "text/format.h"

namespace Network {

// A null manager gives a null socket.
std::shared_ptr<IUdpSock> CreateUdpSock(INetManager* manager) {
    return manager ? manager->CreateUdpSocket() : nullptr;
}

UdpSock::UdpSock(INetManagerImpl* manager) : BaseSock(L"UdpSock", manager) {
    _SockLog(0, Format(L"%ls: UDP socket created (%08X)", _ManagerName(), GetId()));
}

UdpSock::~UdpSock() {
    Close();
    _SockLog(0, Format(L"%ls: UDP socket destroyed (%08X)", _ManagerName(), GetId()));
}

int UdpSock::GetKind() const {
    return SockKind::UDP;
}

uint32_t UdpSock::GetEventMask() const {
    return SockEvent::READ;
}

uint32_t UdpSock::GetWantedEvents() const {
    // An unbound socket reads nothing; waiting for it would only wake the thread for replies.
    return _receiving ? SockEvent::READ : 0;
}

// Can be called on an open socket, which is closed first. All parameters are replaced, including a
// send address set by SetSendAddr. Without a receive address the socket can only send.
ErrInfo UdpSock::Open(const UdpSockParams& params) {
    ErrInfo err = ERR_INFO("Network::UdpSock::Open");
    cmn::TimedLockGuard guard(_sockMutex, L"Open");
    BaseSock::Close();
    _receiving = false;
    _params = params;
    const os::SocketHandle handle = os::CreateUdpSocket();
    if (handle == os::kInvalidSocket)
        return err.SetSysError(os::LastSocketError(), L"UDP socket: create failed");
    _handle = handle;
    // Sending to a broadcast address is refused by the system unless this option is set.
    if (params.broadcast) {
        if (const int code = os::SetBroadcast(handle, true); code != 0) {
            BaseSock::Close();
            return err.SetSysError(code, L"UDP socket: setsockopt SO_BROADCAST failed");
        }
    }
    if (params.recvAddr.IsSet()) {
        if (const int code = os::BindSocket(handle, params.recvAddr.Raw()); code != 0) {
            BaseSock::Close();
            return err.SetSysError(
                code,
                Format(L"%ls: UDP socket %d (%08X) bind() has failed to \"%ls\"; Error: %ls", _ManagerName(),
                       GetHandle(), GetId(), params.recvAddr.ToString(), os::GetSystemErrorText(code)));
        }
        _SockLog(0, Format(L"%ls: UDP socket %d (%08X) has been opened and bound to \"%ls\"", _ManagerName(),
                           handle, GetId(), params.recvAddr.ToString()));
    } else {
        _SockLog(0, Format(L"%ls: UDP socket %d (%08X) has been opened (unbound)", _ManagerName(), handle,
                           GetId()));
    }
    // Set before SelectEvents, so that GetWantedEvents gives the right answer as soon as the
    // manager knows the socket.
    _receiving = params.recvAddr.IsSet();
    if (!_manager->SelectEvents(this)) {
        // Taken before the close, which may change the last error.
        const int code = os::LastSocketError();
        _receiving = false;
        BaseSock::Close();
        return err.SetSysError(code, L"UDP socket: post-open in netmanager failed");
    }
    return err;
}

// Clearing the receiver under the lock waits for a callback running on another thread; after that
// the receiver is not called again until a new Open.
void UdpSock::Close() {
    _SockLog(0, Format(L"%ls: close UDP socket %d (%08X)", _ManagerName(), GetHandle(), GetId()));
    _receiving = false;
    BaseSock::Close();
    cmn::TimedLockGuard guard(_sockMutex, L"");
    _params.receiver = nullptr;
}

void UdpSock::Destroy() {
    Close();
    _manager->DestroySocket(this);
}

// Returns true only when a datagram with data was taken. A receive error goes to the receiver but
// does not close the socket here, unlike a TCP connection, so later datagrams can still arrive.
bool UdpSock::HandleSocketEvents(uint32_t bits) {
    if (!(bits & SockEvent::READ))
        return false;
    std::shared_ptr<Packet> datagram;
    SockAddr from;
    int error = 0;
    int64_t length = 0;
    os::SocketHandle handle;
    {
        cmn::TimedLockGuard guard(_sockMutex, L"UDP socket: HandleSocketEvents");
        handle = GetHandle();
        if (handle == os::kInvalidSocket || !_params.recvAddr.IsSet())
            return false;
        // The buffer is made at full recvSize and cut to the received length later: with a
        // recvSize of 2048, a datagram of 300 bytes leaves a packet of 300.
        datagram = Packet::Create(_params.recvSize);
        datagram->Resize(_params.recvSize);
        length = os::ReceiveDatagram(handle, datagram->Data(), datagram->Size(), from.Raw(), &error);
    }
    if (length < 0) {
        if (error == os::kErrWouldBlock)
            return false;
        cmn::TimedLockGuard guard(_sockMutex, L"");
        ReportError(
            ERR_INFO("Network::UdpSock::HandleSocketEvents").SetSysError(error, L"UDP socket: recv failed"));
        return false;
    }
    _SockLog(5, Format(L"%ls: UDP socket %d (%08X): event = READ; incoming datagram %d bytes from %ls",
                       _ManagerName(), handle, GetId(), static_cast<int32_t>(length), from.ToString()));
    datagram->Resize(static_cast<uint64_t>(length));
    // An empty datagram is dropped without telling the receiver.
    if (length == 0)
        return false;
    // The lock was free since the receive, so the receiver is tested again; if Close has cleared
    // it, the datagram is dropped.
    cmn::TimedLockGuard guard(_sockMutex, L"");
    if (_params.receiver)
        _params.receiver->OnReceive(this, std::move(datagram), from);
    return true;
}

void UdpSock::ReportError(ErrInfo err) {
    if (_params.receiver)
        _params.receiver->OnError(this, err);
}

void UdpSock::ReportClose(ErrInfo err) {
    if (_params.receiver)
        _params.receiver->OnClose(this, err);
}

// A set destination goes before the stored address. With neither, the call fails without touching
// the socket. The lock is held across _SendDirect, so SetSendAddr cannot change the stored address
// while it is in use.
ErrInfo UdpSock::Send(const void* data, int length, const SockAddr& destination) {
    cmn::TimedLockGuard guard(_sockMutex, L"UDP socket: Send");
    if (destination.IsSet())
        return _SendDirect(data, length, destination);
    if (_params.sendAddr.IsSet())
        return _SendDirect(data, length, _params.sendAddr);
    ErrInfo err = ERR_INFO("Network::UdpSock::Send");
    err.SetErrStr(L"UDP socket: send address undefined");
    return _sendState.SetState(err);
}

// Takes the socket lock again although Send already holds it, which works only with a recursive
// lock. Results go through _sendState, success included, so that it follows the latest outcome.
ErrInfo UdpSock::_SendDirect(const void* data, int length, const SockAddr& address) {
    cmn::TimedLockGuard guard(_sockMutex, L"UDP socket: SendDirect");
    ErrInfo err = ERR_INFO("Network::UdpSock::SendDirect");
    const os::SocketHandle handle = GetHandle();
    if (handle == os::kInvalidSocket) {
        err.SetErrStr(L"Invalid socket");
        return _sendState.SetState(err);
    }
    int error = 0;
    const int64_t sent =
        length < 0 ? -1
                   : os::SendDatagram(handle, data, static_cast<uint64_t>(length), address.Raw(), &error);
    if (sent < 0) {
        err.SetSysError(length < 0 ? os::kErrMessageSize : error, L"UDP socket: sendto() failed");
        _sendState.SetState(err);
        // Tested after SetState, which has seen the error by then; the line is logged only if the
        // error is still unchecked.
        if (!err.IsChecked())
            LogAtLevel(_log, 0,
                       Format(L"%ls: UDP socket %d (%08X) sendto() has failed; dest = \"%ls\"; Error: %ls",
                              _ManagerName(), handle, GetId(), address.ToString(), err.ToString(true)));
        return err;
    }
    return _sendState.SetState(err);
}

// Works only on an open socket, and has to follow Open, which would overwrite the address. An
// unset address is accepted too; Send then needs an explicit destination.
ErrInfo UdpSock::SetSendAddr(const SockAddr& address) {
    cmn::TimedLockGuard guard(_sockMutex, L"UDP socket: SetSendAddr");
    ErrInfo err = ERR_INFO("Network::UdpSock::SetSendAddr");
    if (GetHandle() == os::kInvalidSocket)
        return err.SetErrStr(L"UDP socket: Invalid socket");
    _params.sendAddr = address;
    return err;
}

} // namespace Network
