/*
 * Carries a TCP connection, outgoing or accepted, between its owner and the event thread. Send
 * only queues packets and wakes the manager; HandleSocketEvents then writes the queue, reads what
 * has arrived and passes it to the owner through _Deliver. The flags _writable and _readable
 * remember readiness between passes, so a socket is tried until it would block. Errors, a full
 * send queue and the peer's close all end in Close, after the owner has been told.
 */
#include "net/tcp_sock.h"

#include "cmn/timed_lock_guard.h"
#include "net/i_net_manager.h"
#include "net/sock_event.h"
#include "os/ticks.h"
#include "platform/system_error_text.h"
#include "text/format.h"

#include <algorithm>

namespace Network {

TcpSock::TcpSock(INetManagerImpl* manager) : BaseSock(L"TcpSock", manager) {
    _SockLog(0, Format(L"%ls: TCP socket created (%08X) (outgoing)", _ManagerName(), GetId()));
}

// The state is Connected before SelectEvents, so that the event mask leaves out CONNECT. A
// constructor can return no error: if selecting fails, the object exists but is closed, and
// GetState shows it.
TcpSock::TcpSock(INetManagerImpl* manager, os::SocketHandle accepted, const TcpSockParams& params)
    : BaseSock(L"TcpSock", manager), _params(params), _maxSendChunk(params.maxSendChunk) {
    _handle = accepted;
    _state = TcpState::Connected;
    _SockLog(0, Format(L"%ls: TCP socket created (%08X) (incoming)", _ManagerName(), GetId()));
    if (!_manager->SelectEvents(this)) {
        const int code = os::LastSocketError();
        BaseSock::Close();
        _state = TcpState::Closed;
        ERR_INFO("Network::TcpSock::TcpSock")
            .SetSysError(code, L"incoming TCP connection: socket post-open in netmanager failed");
    }
}

// Close runs here while the queue and the parameters it resets still exist.
TcpSock::~TcpSock() {
    Close();
    _SockLog(0, Format(L"%ls: TCP socket destroyed (%08X)", _ManagerName(), GetId()));
}

int TcpSock::GetKind() const {
    return SockKind::TCP;
}

uint32_t TcpSock::GetEventMask() const {
    constexpr uint32_t kMask = SockEvent::READ | SockEvent::WRITE | SockEvent::OOB | SockEvent::CLOSE;
    return IsConnecting() ? kMask | SockEvent::CONNECT : kMask;
}

// While connecting, WRITE is left out. Later it is asked for only after a send would have blocked,
// which is when _SendQueued clears _writable.
uint32_t TcpSock::GetWantedEvents() const {
    if (IsConnecting())
        return SockEvent::CONNECT | SockEvent::READ | SockEvent::CLOSE;
    // A socket that can send is not waited for: it always could.
    return SockEvent::READ | SockEvent::CLOSE | (_writable ? 0 : SockEvent::WRITE);
}

// Gives -1 when no connect is in progress and 0 once the deadline has passed. Otherwise it rounds
// up by one, so 250 ms left gives 251. It only tells the time; it does not end the connect itself.
int64_t TcpSock::ConnectMsLeft() const {
    if (!IsConnecting())
        return -1;
    const uint64_t now = os::GetTicks();
    const uint64_t deadline = _connectDeadline;
    return now >= deadline ? 0 : static_cast<int64_t>(os::TicksToMs(deadline - now)) + 1;
}

// A missing handle outweighs _state, so a socket whose handle is gone counts as closed whatever
// the state says.
TcpState TcpSock::GetState() {
    return GetHandle() == os::kInvalidSocket ? TcpState::Closed : _state.load();
}

// An overflow counts as output even if the queue has drained since, because a pass is still needed
// to drop the link.
bool TcpSock::HasPendingOutput() {
    return _overflow || !_queue.Empty();
}

void TcpSock::ReportError(ErrInfo err) {
    if (_params.owner)
        _params.owner->OnError(this, err);
}

void TcpSock::ReportClose(ErrInfo err) {
    if (_params.owner)
        _params.owner->OnClose(this, err);
}

void TcpSock::SetOwner(ITcpSockManager* owner) {
    cmn::TimedLockGuard guard(_sockMutex, L"");
    _params.owner = owner;
}

// Shared end of a failed Open. The caller passes the code in, so it is fetched before the close
// can change it.
ErrInfo TcpSock::_OpenFailure(ErrInfo& err, int code, const wchar_t* text) {
    _state = TcpState::Closed;
    BaseSock::Close();
    return err.SetSysError(code, text);
}

// Refuses a socket that is already open and leaves it as it was; it must be closed first. Success
// may mean only that the connect is under way, in which case OnConnect comes later from the event
// thread.
ErrInfo TcpSock::Open(const TcpSockParams& params) {
    ErrInfo err = ERR_INFO("Network::TcpSock::Open");
    cmn::TimedLockGuard guard(_sockMutex, L"outgoing TCP connection: Open");
    if (GetHandle() != os::kInvalidSocket)
        return err.SetErrStr(L"outgoing TCP connection: can not open socket");
    _params = params;
    _maxSendChunk = params.maxSendChunk;
    // Nothing of an earlier connection may carry over. A leftover _headSent, for one, would cut
    // that many bytes off the first new packet. Both readiness flags start true, so the first pass
    // after connecting tries to send and read without waiting for an event.
    _queue.Clear();
    _headSent = 0;
    _overflow = false;
    _writable = true;
    _readable = true;
    _received.clear();
    if (!params.remoteAddr.IsSet())
        return err.SetSysError(os::LastSocketError(), L"outgoing TCP connection: undefined address");
    const os::SocketHandle handle = os::CreateTcpSocket();
    if (handle == os::kInvalidSocket) {
        _state = TcpState::Closed;
        return err.SetSysError(os::LastSocketError(),
                               L"outgoing TCP connection: create socket failed (INVALID_SOCKET)");
    }
    _handle = handle;
    const uint32_t boundMs =
        params.connectTimeoutMs != 0 ? params.connectTimeoutMs : TcpSockParams::kDefaultConnectTimeoutMs;
    // The deadline is stored before the state becomes Connecting. ConnectMsLeft reads both without
    // the lock and would otherwise measure against an old deadline.
    _connectDeadline = os::GetTicks() + os::MsToTicks(boundMs);
    _state = TcpState::Connecting;
    // The events are selected either here or after the connect call, as registerAfterConnect says,
    // and never twice.
    if (!params.registerAfterConnect && !_manager->SelectEvents(this))
        return _OpenFailure(err, os::LastSocketError(),
                            L"outgoing TCP connection: socket netmanager handling failed");
    if (params.localAddr.IsSet()) {
        if (const int code = os::BindSocket(handle, params.localAddr.Raw()); code != 0) {
            // Called for the closing and the state; the detailed message is set right after it.
            _OpenFailure(err, code, L"");
            return err.SetSysError(
                code, Format(L"%ls: TCP socket %d (%08X) bind() has failed : host = \"%ls\"; Error: %ls",
                             _ManagerName(), GetHandle(), GetId(), params.localAddr.ToString(),
                             os::GetSystemErrorText(code)));
        }
        _SockLog(0, Format(L"%ls: TCP socket %d (%08X) has been bound : host = \"%ls\"", _ManagerName(),
                           handle, GetId(), params.localAddr.ToString()));
    }
    // Zero means connected at once. In-progress and would-block both mean that the connect goes on
    // in the background, so the state stays Connecting; other codes are failures.
    const int code = os::ConnectSocket(handle, params.remoteAddr.Raw());
    if (code == 0) {
        _state = TcpState::Connected;
    } else if (code != os::kErrInProgress && code != os::kErrWouldBlock) {
        _OpenFailure(err, code, L"");
        return err.SetSysError(
            code, Format(L"%ls: TCP socket %d (%08X) connect() has failed : host = \"%ls\"; Error: %ls",
                         _ManagerName(), GetHandle(), GetId(), params.remoteAddr.ToString(),
                         os::GetSystemErrorText(code)));
    }
    if (params.registerAfterConnect && !_manager->SelectEvents(this))
        return _OpenFailure(err, os::LastSocketError(),
                            L"outgoing TCP connection: socket netmanager handling failed");
    _SockLog(2, Format(L"%ls: TCP socket %d (%08X) %ls: peer = \"%ls\"", _ManagerName(), handle, GetId(),
                       IsConnecting() ? L"connection in progress" : L"has been connected",
                       params.remoteAddr.ToString()));
    return err;
}

// The state changes first, so that Send, which takes no socket lock, begins to refuse at once. The
// owner is cleared under the lock in which callbacks run; after Close returns it gets none. An
// owner may also call this from inside a callback, so the socket lock has to be recursive.
void TcpSock::Close() {
    _SockLog(0, Format(L"%ls: close TCP connection socket %d (%08X)", _ManagerName(), GetHandle(), GetId()));
    _state = TcpState::Closed;
    BaseSock::Close();
    {
        cmn::TimedLockGuard guard(_sockMutex, L"Close2");
        _queue.Clear();
        // Belongs to the head packet, so it is reset whenever the queue is emptied.
        _headSent = 0;
        _overflow = false;
    }
    cmn::TimedLockGuard guard(_sockMutex, L"");
    _params.owner = nullptr;
}

void TcpSock::Destroy() {
    Close();
    _manager->DestroySocket(this);
}

// Success means queued, not written. A null or empty packet is accepted and ignored, but only on a
// connected socket. Taking no socket lock lets other threads send while a callback is running.
ErrInfo TcpSock::Send(std::shared_ptr<Packet> packet) {
    ErrInfo err = ERR_INFO("Network::TcpSock::Send");
    if (GetHandle() == os::kInvalidSocket)
        return err.SetErrStr(L"TCP send failure : Socket is not open");
    if (_state != TcpState::Connected)
        return err.SetErrStr(L"TCP send failure : Socket is not connected yet");
    if (!packet || packet->Size() == 0)
        return err;
    if (!_queue.PushBack(std::move(packet), _sendQueueLimit)) {
        // The event thread drops the link and tells the owner.
        _overflow = true;
        _manager->Wake();
        return err.SetErrStr(L"TCP send failure : Send queue is full");
    }
    _manager->Wake();
    return err;
}

// Copies the data into packets of at most _maxSendChunk bytes: 150000 bytes with a chunk of 65536
// become 65536, 65536 and 18928. The packets are queued one by one, so those of another thread can
// come in between, and after a failure the earlier ones have already been queued. A length of 0
// succeeds without looking at the connection.
ErrInfo TcpSock::Send(const void* data, uint64_t length) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    // A chunk size of 0 would never advance the offset and the loop would not end.
    const uint64_t chunk = std::max<uint64_t>(_maxSendChunk, 1);
    for (uint64_t offset = 0; offset < length;) {
        const uint64_t size = std::min(length - offset, chunk);
        auto packet = Packet::Create(size);
        packet->Resize(size);
        std::copy(bytes + offset, bytes + offset + size, packet->Data());
        ErrInfo err = Send(std::move(packet));
        if (!err.IsOk())
            return err;
        offset += size;
    }
    return ERR_INFO("Network::TcpSock::Send");
}

// Names follow the table's order, each with a trailing space; READ and CLOSE (0x12) give "FD_READ
// FD_CLOSE ". Bits not in the table are left out.
std::wstring TcpSock::_EventNames(uint32_t bits) const {
    static constexpr struct {
        uint32_t bit;
        const wchar_t* name;
    } kNames[] = {{SockEvent::IDLE, L"IDLE "},          {SockEvent::ACCEPT, L"FD_ACCEPT "},
                  {SockEvent::READ, L"FD_READ "},       {SockEvent::WRITE, L"FD_WRITE "},
                  {SockEvent::CONNECT, L"FD_CONNECT "}, {SockEvent::CLOSE, L"FD_CLOSE "},
                  {SockEvent::OOB, L"FD_OOB "}};
    std::wstring names;
    for (const auto& entry : kNames)
        if (bits & entry.bit)
            names += entry.name;
    return names;
}

// Returns false only when a send failed with a real error; whether bytes went out is told through
// sent. The caller holds the socket lock, which keeps Close from emptying the queue between Front
// and PopFront.
bool TcpSock::_SendQueued(os::SocketHandle handle, ErrInfo& sendError, bool& sent) {
    for (std::shared_ptr<Packet> packet = _queue.Front(); packet; packet = _queue.Front()) {
        const uint64_t left = packet->Size() - _headSent;
        int error = 0;
        const int64_t n = left == 0 ? 0 : os::SendBytes(handle, packet->Data() + _headSent, left, &error);
        if (n < 0) {
            if (error == os::kErrWouldBlock) {
                // The packet stays at the head with _headSent unchanged, and GetWantedEvents now
                // asks for WRITE. The pass that gets it goes on from the same byte.
                _writable = false;
                return true;
            }
            sendError.SetSysError(error, L"Can't send TCP data");
            return false;
        }
        if (n > 0) {
            sent = true;
            _SockLog(5, Format(L"%ls: TCP socket %d (%08X): send %d bytes", _ManagerName(), handle, GetId(),
                               static_cast<int32_t>(n)));
        }
        // A partial send goes on with the rest: only a send that would block waits for WRITE.
        if (static_cast<uint64_t>(n) < left) {
            // If 600 of 1000 bytes went out, the next round sends the remaining 400 from offset
            // 600. The packet is popped only when nothing of it is left.
            _headSent += static_cast<uint64_t>(n);
            continue;
        }
        _headSent = 0;
        _queue.PopFront();
    }
    return true;
}

// Reads until the socket would block, the peer has ended, an error comes or the pass limit is
// reached. With a recvSize of 100000 and full reads, the pass takes 100000, 100000 and 62144
// bytes, which is 262144. The limit keeps one busy connection from holding the event thread.
TcpSock::ReadEnd TcpSock::_Receive(os::SocketHandle handle, ErrInfo& receiveError) {
    const uint64_t size = std::max<uint32_t>(_params.recvSize, 1);
    for (uint64_t total = 0; total < kMaxReceivePerPass;) {
        auto chunk = Packet::Create(size);
        chunk->Resize(size);
        int error = 0;
        const uint64_t wanted = std::min(size, kMaxReceivePerPass - total);
        const int64_t n = os::ReceiveBytes(handle, chunk->Data(), wanted, &error);
        if (n >= 0)
            _SockLog(5, Format(L"%ls: TCP socket %d (%08X): receive %d bytes", _ManagerName(), handle,
                               GetId(), static_cast<int32_t>(n)));
        if (n > 0) {
            // Cut to what was read, since the owner takes the packet's size as the length of the
            // data.
            chunk->Resize(static_cast<uint64_t>(n));
            _received.push_back(std::move(chunk));
            total += static_cast<uint64_t>(n);
            continue;
        }
        if (n == 0) {
            _readable = false;
            return ReadEnd::Ended;
        }
        if (error == os::kErrWouldBlock) {
            _readable = false;
            return ReadEnd::Drained;
        }
        receiveError.SetSysError(error, L"Can't receive TCP data");
        return ReadEnd::Failed;
    }
    // _readable stays true, so the next pass reads on without a new READ event.
    return ReadEnd::Limit;
}

// The state is set before OnConnect, so that the owner can already send from that callback.
void TcpSock::_Deliver(bool connected) {
    cmn::TimedLockGuard guard(_sockMutex, L"");
    if (connected) {
        _state = TcpState::Connected;
        if (_params.owner)
            _params.owner->OnConnect(this);
    }
    std::vector<std::shared_ptr<Packet>> chunks;
    // The chunks move to a local list, because a callback could close and reopen the socket, and
    // Open clears _received.
    chunks.swap(_received);
    // The owner may close the socket from a callback; later chunks then reach nobody.
    for (std::shared_ptr<Packet>& chunk : chunks)
        if (_params.owner)
            _params.owner->OnDataReceived(this, std::move(chunk));
}

bool TcpSock::HandleSocketEvents(uint32_t bits) {
    _SockLog(5, Format(L"%ls: TCP socket %d (%08X): handle events = %ls", _ManagerName(), GetHandle(),
                       GetId(), _EventNames(bits)));
    if (bits == 0 || GetHandle() == os::kInvalidSocket)
        return false;
    const bool connected = bits & SockEvent::CONNECT;
    bool result = false;
    bool sent = false;
    bool ended = false;
    ErrInfo receiveError = ERR_INFO("Network::TcpSock::HandleSocketEvents");
    ErrInfo sendError = ERR_INFO("Network::TcpSock::HandleSocketEvents");
    {
        cmn::TimedLockGuard guard(_sockMutex, L"TrySendAndReceive");
        const os::SocketHandle handle = GetHandle();
        // While connecting, nothing is sent or read. If this pass brings CONNECT, _Deliver changes
        // the state, and transfers start with a later pass.
        if (IsConnecting()) {
            result = true;
        } else {
            // The first test of the handle was made without the lock, so another thread may have
            // closed the socket since.
            if (handle == os::kInvalidSocket)
                return false;
            if (bits & SockEvent::WRITE) {
                _writable = true;
                _SockLog(
                    5, Format(L"%ls: TCP socket %d (%08X): event = WRITE", _ManagerName(), handle, GetId()));
            }
            // Taking the flag resets it, so one overflow is reported once. Nothing more is sent in
            // this pass, as the link is about to be dropped.
            if (_overflow.exchange(false))
                sendError.SetErrStr(L"TCP send failure : Send queue is full");
            else if (_writable)
                _SendQueued(handle, sendError, sent);
            if (bits & SockEvent::READ) {
                _readable = true;
                _SockLog(5,
                         Format(L"%ls: TCP socket %d (%08X): event = READ", _ManagerName(), handle, GetId()));
            }
            // What arrived before a close is read and delivered first.
            if (bits & SockEvent::CLOSE)
                _readable = true;
            if (_readable) {
                const ReadEnd end = _Receive(handle, receiveError);
                // With CLOSE, an empty socket means the end. After Limit more data may be waiting,
                // so the connection is not ended yet and later passes read the rest.
                ended = end == ReadEnd::Ended || (end == ReadEnd::Drained && (bits & SockEvent::CLOSE));
            }
            result = sent || !_received.empty();
        }
    }
    _Deliver(connected);
    if (connected)
        result = true;
    // Comes after _Deliver, so that data read before the failure still reaches the owner. Both
    // reports precede Close, which clears the owner. If the owner closes the socket in the first
    // report, the second reaches nobody. A pass that both failed and ended takes this branch.
    if (!receiveError.IsOk() || !sendError.IsOk()) {
        {
            cmn::TimedLockGuard guard(_sockMutex, L"");
            if (!receiveError.IsOk())
                ReportError(receiveError);
            if (!sendError.IsOk())
                ReportError(sendError);
        }
        Close();
        return false;
    }
    if (ended) {
        _SockLog(0,
                 Format(L"%ls: TCP socket %d (%08X): event = CLOSE", _ManagerName(), GetHandle(), GetId()));
        {
            cmn::TimedLockGuard guard(_sockMutex, L"");
            ErrInfo notice = ERR_INFO("Network::TcpSock::HandleSocketEvents");
            notice.SetErrStr(L"TCP socket disconnected").SetChecked();
            ReportClose(notice);
        }
        Close();
    }
    return result;
}

} // namespace Network
