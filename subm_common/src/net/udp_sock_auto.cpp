/*
 * Gives callers a UDP socket that survives a failed open. Open stores the parameters and tries
 * once; on failure the wrapper goes onto the re-open list, whose thread calls TryReopen until that
 * returns true. The wrapped socket is held only by a weak pointer, so calls first turn it into a
 * strong one and must cope with it being gone. The two flags steer everything: _opened lets
 * SetSendAddr and Send through, _queued lets a retry run, and Close clears both.
 */
#include "net/udp_sock_auto.h"

#include "env/environment.h"
#include "log/debug_log.h"
#include "net/base_sock.h"
#include "net/i_net_manager.h"
#include "net/udp_sock_auto_reopener.h"
#include "text/format.h"

namespace Network {
namespace {

constexpr int32_t kMinLogLevel = 2;

} // namespace

std::shared_ptr<UdpSockAuto> CreateUdpSockAuto(INetManager* manager) {
    auto wrapper = std::make_shared<UdpSockAuto>(manager);
    cmn::LockGuard lock(wrapper->_stateMutex);
    // The wrapper now owns itself, so it outlives the caller's pointer. Only Close or a _Lookup
    // that finds the socket gone breaks this cycle.
    wrapper->_self = wrapper;
    return wrapper;
}

UdpSockAuto::UdpSockAuto(INetManager* manager)
    : _log(GetEnvironment()->GetLog()), _manager(manager), _id(static_cast<uint32_t>(NextSocketSerial())) {
    // Read once here, so a later change of the logging level does not affect an existing wrapper.
    _logging = _log && _log->GetLoggingLevel() >= kMinLogLevel && _log->IsStreamEnabled(L"NetManager");
    if (_manager)
        _socket = _manager->CreateUdpSocket();
    UdpSockAutoReopener::Instance();
}

UdpSockAuto::~UdpSockAuto() {
    Close();
    _Write(Format(L"%ls (%08X): UDP auto socket destroyed", _prefix, _id));
}

void UdpSockAuto::_Write(const std::wstring& text) const {
    if (_logging && _log)
        _log->Write(text);
}

std::shared_ptr<IUdpSock> UdpSockAuto::_Lookup(std::shared_ptr<UdpSockAuto>& released) {
    std::shared_ptr<IUdpSock> socket = _socket.lock();
    if (!socket) {
        _Write(Format(L"%ls (%08X): UDP auto socket expired and destroyed by NetManager", _prefix, _id));
        // With both flags down, Send and SetSendAddr refuse, and a retry still in the list reports
        // itself done.
        _opened = false;
        _queued = false;
        // This may be the last reference, and the caller holds the state lock, so the wrapper must
        // not die here. Callers declare released before their lock guard; it is then destroyed
        // after the mutex is unlocked.
        released = std::move(_self);
    }
    return socket;
}

ErrInfo UdpSockAuto::Open(const UdpSockParams& params) {
    ErrInfo result = ERR_INFO("Network::UdpSockAuto::Open");
    std::shared_ptr<UdpSockAuto> released;
    std::shared_ptr<IUdpSock> socket;
    {
        cmn::LockGuard lock(_stateMutex);
        // While retries are pending, a further Open changes nothing: the parameters of the first
        // one stay in use.
        if (_queued)
            return result;
        _Write(Format(L"%ls (%08X): UDP auto socket open: RecvAddr = \"%ls\", SendAddr = \"%ls\"", _prefix,
                      _id, params.recvAddr.ToString(), params.sendAddr.ToString()));
        socket = _Lookup(released);
        if (!socket)
            return result;
        // Stored before the attempt because TryReopen opens with this copy, not with the caller's
        // object.
        _params = params;
    }
    // Not under the state lock: a receiver callback of the open socket may be waiting for it.
    result = socket->Open(params);
    _opened = result.IsOk();
    if (_opened)
        return result;
    _Write(Format(L"%ls (%08X): UDP auto socket init auto due to open fault; Error: %ls", _prefix, _id,
                  result.ToString(true)));
    // Add takes the list mutex, which comes before the state lock in the lock order, so this call
    // has to stay outside the locked block.
    UdpSockAutoReopener::Instance().Add(weak_from_this(), _queued);
    return result;
}

void UdpSockAuto::Close() {
    std::shared_ptr<UdpSockAuto> released;
    std::shared_ptr<IUdpSock> socket;
    {
        cmn::LockGuard lock(_stateMutex);
        // A retry in progress has ended here; none starts after this.
        const bool wasQueued = _queued.exchange(false);
        // Makes a second Close harmless, including the one the destructor makes after an explicit
        // Close.
        if (!_opened && !wasQueued)
            return;
        socket = _socket.lock();
        if (_opened)
            _Write(Format(L"%ls (%08X): UDP auto socket closed ", _prefix, _id));
        _opened = false;
        // Moved out rather than reset, so that the wrapper lives until this function has finished
        // with its members.
        released = std::move(_self);
    }
    if (socket)
        socket->Destroy();
}

void UdpSockAuto::Destroy() {
    Close();
}

ErrInfo UdpSockAuto::SetSendAddr(const SockAddr& address) {
    ErrInfo err = ERR_INFO("Network::UdpSockAuto::SetSendAddr");
    std::shared_ptr<UdpSockAuto> released;
    std::shared_ptr<IUdpSock> socket;
    {
        cmn::LockGuard lock(_stateMutex);
        if (!_opened)
            return err.SetErrStr(L"UdpSockAuto::SetSendAddr() - socket not opened");
        if (_log)
            _log->Write(Format(L"%ls (%08X): UDP auto socket SetSendAddr: SendAddr = \"%ls\"", _prefix, _id,
                               address.ToString()));
        socket = _Lookup(released);
        if (!socket)
            return err.SetErrStr(L"UdpSockAuto::SetSendAddr() - socket not opened");
        _params.sendAddr = address;
    }
    return socket->SetSendAddr(address);
}

ErrInfo UdpSockAuto::Send(const void* data, int length, const SockAddr& destination) {
    std::shared_ptr<UdpSockAuto> released;
    std::shared_ptr<IUdpSock> socket;
    {
        cmn::LockGuard lock(_stateMutex);
        ErrInfo state = ERR_INFO("Network::UdpSockAuto::Send");
        if (_opened)
            socket = _Lookup(released);
        // A wrapper that is not open and one whose socket has just expired fail alike, since both
        // leave the pointer null.
        if (!socket)
            state.SetErrStr(L"UdpSockAuto::Send() - socket not opened");
        _sendState.SetState(state);
        if (!socket)
            return state;
    }
    return socket->Send(data, length, destination);
}

IUdpSock* UdpSockAuto::GetUdpSock() {
    std::shared_ptr<UdpSockAuto> released;
    cmn::LockGuard lock(_stateMutex);
    // The returned raw pointer does not keep the socket alive.
    return _Lookup(released).get();
}

bool UdpSockAuto::TryReopen() {
    std::shared_ptr<UdpSockAuto> released;
    cmn::LockGuard lock(_stateMutex);
    // Closed or opened since it was queued; true makes the re-open thread drop the entry.
    if (_opened || !_queued)
        return true;
    const std::shared_ptr<IUdpSock> socket = _Lookup(released);
    if (!socket)
        return true;
    // The state lock stays held during the attempt, so a concurrent Close waits and then sees its
    // outcome in _opened.
    ErrInfo result = socket->Open(_params);
    if (result.IsOk()) {
        _opened = true;
        _queued = false;
    }
    _openState.SetState(result);
    _Write(Format(
        L"%ls (%08X): UDP auto socket re-open attempt done: RecvAddr = \"%ls\", SendAddr = \"%ls\", "
        L"Result: %ls",
        _prefix, _id, _params.recvAddr.ToString(), _params.sendAddr.ToString(), result.ToString(true)));
    return _opened;
}

} // namespace Network
