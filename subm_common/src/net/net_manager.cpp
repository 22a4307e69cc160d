/*
 * Runs one event thread that polls a set of sockets and hands each its ready events. Callers queue
 * sockets to add, or serials to remove, and signal the event; each pass of the thread applies
 * those lists, polls with the reconfigure lock free, then dispatches the active sockets in order.
 * Poll results belong to sockets by index, so the active list changes only between passes. When
 * the loop ends, the thread drops all its sockets before it exits.
 */
#include "net/net_manager.h"

#include "cmn/dcheck.h"
#include "cmn/timed_lock_guard.h"
#include "env/environment.h"
#include "error/err_info.h"
#include "log/debug_log.h"
#include "net/base_sock.h"
#include "net/sock_event.h"
#include "net/tcp_listen_sock.h"
#include "net/tcp_sock.h"
#include "net/udp_sock.h"
#include "os/thread_priority.h"
#include "text/format.h"

#include <algorithm>

namespace Network {
namespace {

constexpr size_t kActiveReserve = 100;
constexpr int kMinSocketLogLevel = 4;

// CLOSE also asks for input, so a mask of CLOSE alone gives kPollIn | kPollRdHup; ToSockEvents
// later keeps only what the mask names.
uint32_t ToPollWanted(uint32_t events) {
    uint32_t wanted = 0;
    if (events & (SockEvent::READ | SockEvent::ACCEPT))
        wanted |= os::kPollIn;
    if (events & SockEvent::CLOSE)
        wanted |= os::kPollIn | os::kPollRdHup;
    if (events & (SockEvent::WRITE | SockEvent::CONNECT))
        wanted |= os::kPollOut;
    return wanted;
}

// Only events in the mask come through: with READ | CLOSE, a ready value of kPollIn | kPollRdHup
// gives both bits. A poll error is passed on as READ, so without READ in the mask it gives
// nothing.
uint32_t ToSockEvents(uint32_t ready, uint32_t mask) {
    uint32_t bits = 0;
    if ((mask & SockEvent::READ) && (ready & (os::kPollIn | os::kPollErr)))
        bits |= SockEvent::READ;
    if ((mask & SockEvent::ACCEPT) && (ready & os::kPollIn))
        bits |= SockEvent::ACCEPT;
    if ((mask & SockEvent::WRITE) && (ready & os::kPollOut))
        bits |= SockEvent::WRITE;
    if ((mask & SockEvent::CLOSE) && (ready & (os::kPollHup | os::kPollRdHup)))
        bits |= SockEvent::CLOSE;
    return bits;
}

bool IsSocketLoggingOn(IDebugLog* log, const std::wstring& name) {
    if (!log || log->GetLoggingLevel() < kMinSocketLogLevel)
        return false;
    // Either stream is enough: a manager named "A" logs when "NetManager" or "NetManager-A" is
    // enabled.
    const bool common = log->IsStreamEnabled(L"NetManager");
    return common || log->IsStreamEnabled(L"NetManager-" + name);
}

} // namespace

// The caller owns the returned object.
INetManager* CreateNetManager(const std::wstring& name, bool startThread) {
    return new NetManager(name, startThread);
}

NetManager::NetManager(std::wstring name, bool startThread)
    : _log(GetEnvironment()->GetLog()), _name(std::move(name)) {
    // Worked out once, so a later change of the log level or streams does not affect this manager.
    _socketLogging = IsSocketLoggingOn(_log.get(), _name);
    LogAtLevel(_log, 0,
               Format(L"NetManager \"%ls\" created; logging is %ls", _name, _socketLogging ? L"ON" : L"OFF"));
    _active.reserve(kActiveReserve);
    if (!_event.IsValid())
        ERR_INFO("Network::NetManager::NetManager")
            .SetSysError(_event.GetCreateError(), L"Can not create event");
    if (startThread)
        Start();
}

NetManager::~NetManager() {
    DCHECK(!_OnEventThread());
    Stop();
    // Needs the joined thread, since it touches the active list; it also releases sockets queued
    // after the thread ended or when none ever ran.
    _DropAll();
    LogAtLevel(_log, 0, Format(L"NetManager \"%ls\" destroyed", _name));
}

bool NetManager::Start() {
    if (_running)
        return true;
    if (!_event.IsValid())
        return false;
    // Assigning to a std::thread that is still joinable would terminate the process.
    if (_thread.joinable())
        _thread.join();
    // Set before the thread exists, or the new thread could read false and leave its loop at once.
    _running = true;
    _thread = std::thread([this] { _Process(); });
    return true;
}

bool NetManager::_OnEventThread() const {
    // Without a running event thread the stored id is the default one, which equals no thread's
    // id.
    return _eventThreadId.load() == std::this_thread::get_id();
}

void NetManager::Stop() {
    // The event thread cannot join itself.
    DCHECK(!_OnEventThread());
    // Cleared before the signal: a thread woken first could still read true and wait again for up
    // to kIdleWaitMs. A pass already dispatching finishes before the join returns.
    _running = false;
    _event.Signal();
    if (_thread.joinable())
        _thread.join();
}

void NetManager::_Process() {
    _eventThreadId = std::this_thread::get_id();
    LogAtLevel(_log, 0, L"NetManager \"" + _name + L"\" started");
    if (const uint32_t code = os::SetCurrentThreadPriority(2, 0); code != 0)
        ERR_INFO("Network::NetManager::Process")
            .SetSysError(static_cast<int32_t>(code), L"Can not set realtime priority");
    bool didWork = false;
    while (_running) {
        const bool pending = _Reconfigure();
        // New or removed sockets, or work done in the last pass, make this poll return at once;
        // otherwise it may wait 3000 ms. Thus a newly added socket gets its first handler call
        // without waiting for readiness.
        _PollActive(pending || didWork ? 0 : kIdleWaitMs);
        if (!_running)
            break;
        didWork = false;
        for (size_t i = 0; i < _active.size(); ++i)
            didWork = _HandleSocketEvents(*_active[i], _polled[i], _polledSelection[i]) || didWork;
        _passes.fetch_add(1);
    }
    // Runs before the thread id is cleared, so code called from the released sockets still sees
    // itself on the event thread.
    _DropAll();
    LogAtLevel(_log, 0, L"NetManager \"" + _name + L"\" ended");
    _eventThreadId = std::thread::id();
}

void NetManager::_PollActive(int timeoutMs) {
    // One entry for each active socket, even if it is not polled, keeps the indexes parallel.
    _polled.assign(_active.size(), os::PollEntry{});
    _polledSelection.assign(_active.size(), 0);
    for (size_t i = 0; i < _active.size(); ++i) {
        const BaseSock& socket = *_active[i];
        // Read before the handle: a later change of either shows as a new selection.
        _polledSelection[i] = socket.GetSelection();
        const uint32_t wanted = ToPollWanted(socket.GetWantedEvents());
        if (wanted != 0 && socket.IsSelected())
            _polled[i] = os::PollEntry{socket.GetHandle(), wanted, 0};
    }
    // A connect in progress, or a pause, is looked at again when its time is up.
    for (const auto& socket : _active)
        if (const int64_t left = socket->IsSelected() ? socket->WakeMsLeft() : -1;
            left >= 0 && left < timeoutMs)
            timeoutMs = static_cast<int>(left);
    // The timeout is now the shortest time left: from 3000, sockets reporting 1200 and -1 give
    // 1200, as a negative value sets no limit.
    os::WaitForSockets(_event, _polled, timeoutMs);
    // Drained before the next _Reconfigure reads the pending flag. Callers set that flag before
    // they signal, so a signal swallowed here still has its change picked up.
    _event.Drain();
}

bool NetManager::_Reconfigure() {
    // A flag set just after this read is not lost: its setter signals the event afterwards, which
    // ends the coming wait.
    if (!_pending)
        return false;
    std::vector<std::shared_ptr<BaseSock>> added;
    std::vector<uint64_t> removed;
    std::function<void()> hook;
    {
        cmn::TimedLockGuard guard(_reconfigureMutex, L"");
        _pending = false;
        added.swap(_pendingAdd);
        removed.swap(_pendingRemove);
        hook = _deselectHookForTest;
    }
    std::vector<std::shared_ptr<BaseSock>> dropped;
    // Serials are compared only with sockets held here, so the pointer once given to DestroySocket
    // is not used again. A serial that matches nothing, such as a repeated one, is ignored.
    for (const uint64_t serial : removed) {
        const auto matches = [serial](const std::shared_ptr<BaseSock>& s) {
            return s->GetSerial() == serial;
        };
        if (const auto it = std::find_if(_active.begin(), _active.end(), matches); it != _active.end()) {
            _Deselect(**it, hook);
            // Moving the reference out delays its release until both lists are settled and the
            // count is updated.
            dropped.push_back(std::move(*it));
            _active.erase(it);
        }
        // A socket created and destroyed between two passes is still in the added list and never
        // becomes active.
        if (const auto it = std::find_if(added.begin(), added.end(), matches); it != added.end()) {
            dropped.push_back(std::move(*it));
            added.erase(it);
        }
    }
    _active.insert(_active.end(), std::make_move_iterator(added.begin()),
                   std::make_move_iterator(added.end()));
    _activeCount = _active.size();
    // Last references go here, on the event thread.
    dropped.clear();
    return true;
}

void NetManager::_DropAll() {
    std::vector<std::shared_ptr<BaseSock>> dropped;
    std::function<void()> hook;
    {
        cmn::TimedLockGuard guard(_reconfigureMutex, L"");
        // Removals have no further use, since every socket is released below.
        _pendingRemove.clear();
        dropped.swap(_pendingAdd);
        _pending = false;
        hook = _deselectHookForTest;
    }
    for (std::shared_ptr<BaseSock>& socket : _active) {
        _Deselect(*socket, hook);
        dropped.push_back(std::move(socket));
    }
    _active.clear();
    _polled.clear();
    _polledSelection.clear();
    _activeCount = 0;
    // Released last, with the lists already empty and no lock held, so a destructor may call
    // DestroySocket.
    dropped.clear();
}

// Called with no lock of the manager held: owners destroy sockets under their socket's lock.
void NetManager::_Deselect(BaseSock& socket, const std::function<void()>& hook) {
    if (hook)
        hook();
    cmn::TimedLockGuard guard(socket.SockMutex(), L"");
    socket.SetSelected(false);
}

void NetManager::SetDeselectHookForTest(std::function<void()> hook) {
    cmn::TimedLockGuard guard(_reconfigureMutex, L"");
    _deselectHookForTest = std::move(hook);
}

// Settles a connect in progress and checks the poll result under the socket's lock, then passes on
// ordinary events after that lock is released. True means something was done, which makes the next
// poll return at once.
bool NetManager::_HandleSocketEvents(BaseSock& socket, const os::PollEntry& polled, uint64_t selection) {
    bool connected = false;
    uint32_t ready = 0;
    {
        cmn::TimedLockGuard guard(socket.SockMutex(), L"");
        const os::SocketHandle handle = socket.GetHandle();
        if (handle == os::kInvalidSocket)
            return false;
        // Readiness seen for another handle or an earlier selection does not count.
        if (polled.handle == handle && socket.IsSelected() && socket.GetSelection() == selection)
            ready = polled.ready;
        if (ready & os::kPollBad) {
            // Deselected so that the next poll leaves out the bad handle instead of reporting it
            // again.
            socket.SetSelected(false);
            socket.ReportError(ERR_INFO("Network::NetManager::HandleSocketEvents")
                                   .SetSysError(os::kErrBadHandle, L"WSAEnumNetworkEvents failed"));
            return false;
        }
        // A finished connect shows as writable on success and as an error or hang-up on failure;
        // the pending error read below tells them apart.
        constexpr uint32_t kConnectDone = os::kPollOut | os::kPollErr | os::kPollHup;
        // The poll may have seen the handle before its connect was started (a fresh socket reads as
        // writable and hung up): while connecting, only a fresh look counts.
        if (socket.IsConnecting() && (ready & kConnectDone))
            ready = os::PollNow(handle, ToPollWanted(socket.GetWantedEvents()));
        if (socket.IsConnecting() && (ready & kConnectDone)) {
            if (const int code = os::GetPendingError(handle); code != 0) {
                // Nothing more comes from this handle; its owner closes it.
                socket.SetSelected(false);
                ErrInfo err = ERR_INFO("Network::NetManager::HandleSocketEvents");
                err.SetSysError(code, L"NetManager: connect() failure").SetChecked();
                socket.ReportError(err);
                return true;
            }
            // CONNECT is delivered first; other readiness from the fresh look follows below in the
            // same pass.
            connected = socket.HandleSocketEvents(SockEvent::CONNECT);
        } else if (socket.IsConnecting()) {
            // Readiness is discarded while the connect is unfinished, so no READ or WRITE comes
            // before CONNECT.
            ready = 0;
            if (socket.IsSelected() && socket.ConnectMsLeft() == 0) {
                socket.SetSelected(false);
                ErrInfo err = ERR_INFO("Network::NetManager::HandleSocketEvents");
                err.SetSysError(os::kErrTimedOut, L"NetManager: connect() timed out").SetChecked();
                socket.ReportError(err);
                return true;
            }
        }
    }
    uint32_t bits = ToSockEvents(ready, socket.GetEventMask());
    // Queued output gets an IDLE call in each pass, even when the poll reported nothing. The
    // handler below also runs with no bits set.
    if (socket.HasPendingOutput())
        bits |= SockEvent::IDLE;
    const bool worked = socket.HandleSocketEvents(bits);
    return worked || connected;
}

bool NetManager::SelectEvents(BaseSock* socket) {
    {
        cmn::TimedLockGuard guard(socket->SockMutex(), L"");
        const os::SocketHandle handle = socket->GetHandle();
        // The handle must not block, because one blocking call on the event thread would hold up
        // all other sockets.
        if (handle == os::kInvalidSocket || os::SetNonBlocking(handle) != 0)
            return false;
        socket->SetSelected(true);
    }
    // Ends a wait that began without this socket; otherwise it might go unpolled until the
    // timeout.
    _event.Signal();
    return true;
}

void NetManager::Wake() {
    _event.Signal();
}

void NetManager::_Register(std::shared_ptr<BaseSock> socket, const std::wstring& line) {
    {
        cmn::TimedLockGuard guard(_reconfigureMutex, L"");
        // The list and the flag change under one lock, so _Reconfigure cannot clear the flag
        // without also taking this socket.
        _pendingAdd.push_back(std::move(socket));
        _pending = true;
    }
    if (_socketLogging)
        LogAtLevel(_log, 0, line);
    _event.Signal();
}

std::shared_ptr<IUdpSock> NetManager::CreateUdpSocket() {
    // The manager's list and the caller each hold a reference; DestroySocket gives up only the
    // manager's.
    auto socket = std::make_shared<UdpSock>(this);
    _Register(socket, Format(L"%ls: Create UDP socket (%08X)", _name, socket->GetId()));
    return socket;
}

std::shared_ptr<ITcpSock> NetManager::CreateTcpSocket() {
    auto socket = std::make_shared<TcpSock>(this);
    _Register(socket, Format(L"%ls: Create TCP socket (%08X)", _name, socket->GetId()));
    return socket;
}

std::shared_ptr<ITcpListenSock> NetManager::CreateServerSocket() {
    auto socket = std::make_shared<TcpListenSock>(this);
    _Register(socket, Format(L"%ls: Create server socket (%08X)", _name, socket->GetId()));
    return socket;
}

void NetManager::AddTcpConnectionSocket(std::shared_ptr<BaseSock> socket) {
    if (!socket)
        return;
    // Built before the move below, which empties the pointer.
    const std::wstring line =
        Format(L"%ls: Add TCP connection socket %d (%08X)", _name, socket->GetHandle(), socket->GetId());
    _Register(std::move(socket), line);
}

// Only queues the removal: the event thread drops its reference in a later pass, and the current
// pass may still call the socket.
void NetManager::DestroySocket(BaseSock* socket) {
    if (!socket)
        return;
    {
        cmn::TimedLockGuard guard(_reconfigureMutex, L"");
        _pendingRemove.push_back(socket->GetSerial());
        _pending = true;
    }
    if (_socketLogging)
        LogAtLevel(_log, 0,
                   Format(L"%ls: Destroy socket %d (%08X)", _name, socket->GetHandle(), socket->GetId()));
    _event.Signal();
}

} // namespace Network
