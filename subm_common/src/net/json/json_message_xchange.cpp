/*
 * Connects an application's handlers to a JSON link manager: connect and listen calls go down to
 * the manager, and its link events come back through the On... callbacks, which choose the
 * handler. Init replaces any earlier manager and arms a timer that runs the idle check; connecting
 * and listening fail until it has succeeded. One mutex covers the manager's replacement and the
 * idle checks, another the count of running callbacks. Stopping detaches the manager, shuts it
 * down and then waits on that count, leaving only callbacks already on the calling thread's own
 * stack.
 */
#include "net/json/json_message_xchange.h"

#include "env/environment.h"
#include "log/debug_log.h"
#include "net/json/json_msg.h"
#include "net/json/json_tcp_manager.h"
#include "platform/sleep.h"
#include "text/format.h"

#include <algorithm>

namespace Network {
namespace {

constexpr int kCallbackPollMs = 1;

// Clamps before the cast to int so a huge value cannot turn negative: 8080 stays 8080, while
// 4294967295 becomes 65536 rather than -1.
int PortArgument(uint32_t port) {
    return static_cast<int>(std::min<uint32_t>(port, 65536)); // out of range stays out of range
}

} // namespace

// Counts a callback into the exchange for its whole run and marks the running thread as inside it.
class JsonMessageXchange::CallbackScope {
public:
    // _outer takes the previous innermost scope before t_innermost is overwritten in the body, so
    // nested callbacks on one thread form a chain that unwinds in reverse order.
    explicit CallbackScope(JsonMessageXchange& exchange) : _exchange(exchange), _outer(t_innermost) {
        cmn::LockGuard lock(_exchange._callbackMutex);
        ++_exchange._callbacksRunning;
        t_innermost = this;
    }
    ~CallbackScope() {
        cmn::LockGuard lock(_exchange._callbackMutex);
        --_exchange._callbacksRunning;
        t_innermost = _outer;
    }
    CallbackScope(const CallbackScope&) = delete;
    CallbackScope& operator=(const CallbackScope&) = delete;

    // The callbacks of the exchange on the running thread's stack.
    static size_t OnThisThread(const JsonMessageXchange& exchange) {
        size_t n = 0;
        // The chain mixes the scopes of all exchanges, so each is compared by address. With
        // callbacks of A, B and A nested on this thread, the answer for A is 2 and for B is 1.
        for (const CallbackScope* scope = t_innermost; scope; scope = scope->_outer)
            n += &scope->_exchange == &exchange;
        return n;
    }

private:
    JsonMessageXchange& _exchange;
    const CallbackScope* const _outer;
    // Head of the running thread's chain; null while the thread is in no callback. Being
    // thread-local, it shows a stopping thread which of the counted callbacks are its own.
    static thread_local const CallbackScope* t_innermost;
};

thread_local const JsonMessageXchange::CallbackScope* JsonMessageXchange::CallbackScope::t_innermost =
    nullptr;

std::shared_ptr<IJsonMessageXchange> CreateJsonMessageXchange(const std::wstring& name) {
    return std::make_shared<JsonMessageXchange>(name);
}

// Whether the stream is enabled is read once here, so a later change does not reach this object;
// the logging level is read again for each line. The timer's function captures this, which is why
// the destructor must stop the timer first.
JsonMessageXchange::JsonMessageXchange(const std::wstring& name)
    : _log(GetEnvironment()->GetLog()), _name(name), _prefix(L"JsonMessageXchange: " + name + L": "),
      _streamEnabled(_log && _log->IsStreamEnabled(L"JsonMessageXchange")),
      _idleTimer([this] { _OnIdleTimer(); }) {
    LogAtLevel(_log, 1, _prefix + L"Created");
}

JsonMessageXchange::~JsonMessageXchange() {
    // Must come before the handlers are cleared: until it returns, a callback on another thread
    // may still be calling one of them.
    Stop();
    LogAtLevel(_log, 1, _prefix + L"Destroyed");
    _connectHandler = nullptr;
    _loginHandler = nullptr;
    _messageHandler = nullptr;
    _disconnectHandler = nullptr;
}

bool JsonMessageXchange::_IsStreamLogOn(int32_t level) const {
    return _streamEnabled && _log && _log->GetLoggingLevel() >= level;
}

void JsonMessageXchange::_StreamLog(int32_t level, const std::wstring& text) const {
    if (_IsStreamLogOn(level))
        _log->Write(text);
}

// Takes plain texts because a connect request is logged before its link exists; the other overload
// reads them from a live link.
std::wstring JsonMessageXchange::_LinkPrefix(const std::wstring& peerId, const std::wstring& address) const {
    return Format(L"%ls(id=%ls addr=%ls): ", _prefix, peerId, address);
}

std::wstring JsonMessageXchange::_LinkPrefix(IJsonTcpConnect& connection) const {
    return _LinkPrefix(connection.GetPeerId(), connection.GetRemoteAddrText());
}

ErrInfo JsonMessageXchange::Init(INetManager* netManager, const JsonMessageXchangeConfig& config) {
    LogAtLevel(_log, 1, _prefix + L"Init called");
    ErrInfo err = ERR_INFO("Network::JsonMessageXchange::Init");
    // The links of an earlier Init are closed without handler calls before anything is replaced.
    _StopManager();
    // Set without a lock: _StopManager has waited for callbacks on other threads, and the new
    // manager, not yet started, has no links to report. They must be in place before Start.
    _connectHandler = config.connectHandler;
    _loginHandler = config.loginHandler;
    _messageHandler = config.messageHandler;
    _disconnectHandler = config.disconnectHandler;

    std::shared_ptr<IJsonTcpManager> manager = CreateJsonTcpManager(_name, netManager, nullptr);
    JsonTcpManagerConfig managerConfig;
    managerConfig.receiver = this;
    managerConfig.messageFactory = config.messageFactory;
    managerConfig.peerIdleTimeoutMs = config.peerIdleTimeoutMs;
    managerConfig.idleSendIntervalMs = config.idleSendIntervalMs;
    managerConfig.replyTimeoutMs = config.replyTimeoutMs;
    managerConfig.connectTimeoutMs = config.connectTimeoutMs;
    ErrInfo result = manager->Init(managerConfig);
    if (result.IsOk())
        result = manager->Start();
    // On failure _manager stays null and the timer unarmed, so later connect and listen calls
    // report that Init is missing. The text is copied into this function's own error after the
    // inner one is marked as checked.
    if (!result.IsOk()) {
        manager->Stop();
        LogAtLevel(_log, 0, _prefix + L"JsonTcpManager init & start ERROR: " + result.ToString(true));
        result.SetChecked();
        return err.SetErrStr(result.GetErrStr());
    }
    {
        // The manager is published only once it has started, together with the flag and period
        // that _OnIdleTimer reads under the same lock, so the first firing sees all of them.
        cmn::LockGuard lock(_supervisionMutex);
        _manager = std::move(manager);
        _supervising = true;
        _checkPeriodMs = config.idleCheckPeriodMs;
        _idleTimer.Start(_checkPeriodMs);
    }
    LogAtLevel(_log, 1, _prefix + L"JsonTcpManager init & start OK");
    return err;
}

void JsonMessageXchange::_StopManager() {
    std::shared_ptr<IJsonTcpManager> manager;
    {
        // Waits for a check in progress; no later firing checks or arms the timer.
        cmn::LockGuard lock(_supervisionMutex);
        _supervising = false;
        manager.swap(_manager);
    }
    // Called with the lock released, so a firing that waits for the lock can get in, find
    // _supervising false and leave.
    _idleTimer.Stop();
    if (manager && manager->IsStarted()) {
        if (_listening)
            manager->StopListen();
        manager->Stop();
    }
    _listening = false;
    // Remembered so that _AwaitCallbacks can see when the last holder lets go. With no manager the
    // earlier value is kept, so a repeated stop still waits for the previous manager.
    if (manager)
        _dropped = manager;
    // Our own reference has to go before the wait, otherwise _dropped would never expire and the
    // loop would not end.
    manager.reset();
    _AwaitCallbacks();
}

void JsonMessageXchange::_AwaitCallbacks() {
    // A callback on this thread cannot end before we return; it also holds the manager.
    const size_t own = CallbackScope::OnThisThread(*this);
    for (;;) {
        {
            cmn::LockGuard lock(_callbackMutex);
            // Called from outside any callback, own is 0: the count must reach 0 and the manager
            // must be gone, since a thread still holding it could be about to start a callback.
            // Called from a handler, own is at least 1: with 2 running and own 1, it waits for the
            // other to end and does not wait for the manager.
            if (_callbacksRunning == own && (own != 0 || _dropped.expired()))
                return;
        }
        os::Sleep(kCallbackPollMs);
    }
}

void JsonMessageXchange::Stop() {
    LogAtLevel(_log, 1, _prefix + L"Stop called");
    _StopManager();
    LogAtLevel(_log, 1, _prefix + L"Stopped");
}

void JsonMessageXchange::_OnIdleTimer() {
    // Held for the whole check, which is how _StopManager waits for a check in progress.
    cmn::LockGuard lock(_supervisionMutex);
    if (!_supervising)
        return;
    // A handler may stop the exchange from inside the check; the manager stays alive until it ends.
    if (const std::shared_ptr<IJsonTcpManager> manager = _manager)
        manager->CheckIdle();
    // Tested again because a handler called by the check may have stopped the exchange. Arming
    // after the check counts the period from its end: a 200 ms check with a 1000 ms period starts
    // about every 1200 ms.
    if (_supervising)
        _idleTimer.Start(_checkPeriodMs);
}

// Runs one check on the calling thread, taking turns with the timer's through the lock. It does
// not arm the timer, and does nothing without a manager.
void JsonMessageXchange::CheckIdle() {
    cmn::LockGuard lock(_supervisionMutex);
    if (const std::shared_ptr<IJsonTcpManager> manager = _manager)
        manager->CheckIdle();
}

// Asks the concrete manager class, as the interface offers no listen address. The answer is an
// unset address when not listening; held keeps the manager alive during the call.
SockAddr JsonMessageXchange::GetListenAddress() {
    const std::shared_ptr<IJsonTcpManager> held = _ManagerForCaller();
    auto* manager = dynamic_cast<JsonTcpManager*>(held.get());
    return _listening && manager ? manager->GetListenAddress() : SockAddr();
}

ErrInfo JsonMessageXchange::ConnectToJsonServer(std::shared_ptr<IJsonTcpConnect>& connection,
                                                const wchar_t* serverAddress, uint32_t serverPort,
                                                const std::wstring& peerId) {
    return ConnectToJsonServerFrom(connection, nullptr, 0, serverAddress, serverPort, peerId);
}

ErrInfo JsonMessageXchange::ConnectToJsonServerFrom(std::shared_ptr<IJsonTcpConnect>& connection,
                                                    const wchar_t* localAddress, uint32_t localPort,
                                                    const wchar_t* serverAddress, uint32_t serverPort,
                                                    const std::wstring& peerId) {
    ErrInfo err = ERR_INFO("Network::JsonMessageXchange::ConnectToJsonServerFrom");
    SockAddr server;
    server.Set(serverAddress, PortArgument(serverPort));
    SockAddr local;
    if (localAddress)
        local.Set(localAddress, PortArgument(localPort));
    // When the address could not be set, the log shows the caller's raw arguments, with the port
    // as given and not clamped.
    const std::wstring serverText = server.IsSet()
                                        ? server.ToString()
                                        : Format(L"%ls:%u", serverAddress ? serverAddress : L"", serverPort);
    const std::wstring linkPrefix = _LinkPrefix(peerId, serverText);
    const std::shared_ptr<IJsonTcpManager> manager = _ManagerForCaller();
    if (!manager || !manager->IsStarted())
        return err.SetErrStr(linkPrefix + L"Wrong call to ConnectToJsonServer() before Init()");
    const std::wstring request = linkPrefix + L"Outgoing TCP connect request to: " + serverText;
    _StreamLog(2, request);
    // Success here means the connect has begun; its outcome arrives later through OnConnect or
    // OnError.
    ErrInfo result = manager->CreateClientConnect(connection, local, server, peerId, false);
    if (result.IsOk() && connection)
        return err;
    // After a failure the caller's pointer is always null, even if it held a link before the call.
    connection.reset();
    if (_streamEnabled && _log)
        _log->Write(request + L", Failed: " + result.ToString(true));
    return result;
}

ErrInfo JsonMessageXchange::StartJsonServer(const wchar_t* address, uint16_t port) {
    ErrInfo err = ERR_INFO("Network::JsonMessageXchange::StartJsonServer");
    _StreamLog(2, _prefix + L"Start JSON server called");
    // A second call succeeds without looking at its arguments; the server stays on the first
    // address.
    if (_listening) {
        _StreamLog(2, _prefix + L"JSON server already started");
        return err;
    }
    const std::shared_ptr<IJsonTcpManager> manager = _ManagerForCaller();
    if (!manager || !manager->IsStarted())
        return err.SetErrStr(_prefix + L"Wrong call to StartJsonServer() before Init()");
    SockAddr at;
    at.Set(address, port);
    const std::wstring addressText =
        at.IsSet() ? at.ToString() : Format(L"%ls:%u", address ? address : L"", static_cast<uint32_t>(port));
    ErrInfo result = manager->StartListen(at);
    if (!result.IsOk()) {
        // A failed listen stops the whole manager, which closes outgoing links as well.
        manager->Stop();
        if (_log)
            _log->Write(_prefix + L"Listen: " + addressText + L", Error: " + result.ToString(true));
        return result;
    }
    _listening = true;
    _StreamLog(2, _prefix + L"JSON TCP-server started OK -- " + addressText);
    return err;
}

void JsonMessageXchange::_LogLinkUp(const std::shared_ptr<IJsonTcpConnect>& connection, const wchar_t* kind) {
    // The level is tested before formatting, so a quiet log costs no address lookup.
    if (_IsStreamLogOn(2))
        _log->Write(Format(L"%lsTCP notification: %ls address: \"%ls\"", _prefix, kind,
                           connection->GetRemoteAddrText()));
}

// Accepted and outgoing links reach the same connect handler, which can tell them apart with
// IsOutgoing. As in every callback here, the scope comes first so that a stop waits for the
// handler too.
void JsonMessageXchange::OnAccept(const std::shared_ptr<IJsonTcpConnect>& connection) {
    const CallbackScope scope(*this);
    _LogLinkUp(connection, L"Incoming TCP connection from");
    if (_connectHandler)
        _connectHandler(connection);
}

void JsonMessageXchange::OnConnect(const std::shared_ptr<IJsonTcpConnect>& connection) {
    const CallbackScope scope(*this);
    _LogLinkUp(connection, L"outgoing TCP connected OK to");
    if (_connectHandler)
        _connectHandler(connection);
}

void JsonMessageXchange::OnMessage(const std::shared_ptr<IJsonTcpConnect>& connection,
                                   const std::shared_ptr<JsonMsg>& msg) {
    const CallbackScope scope(*this);
    if (!connection || !msg)
        return;
    // A link with a peer id, such as an outgoing one created with an id, skips the login step;
    // without a login handler, every message goes to the message handler.
    if (!connection->GetPeerId().empty() || !_loginHandler) {
        if (_messageHandler)
            _messageHandler(connection, msg);
        return;
    }
    // The login message itself is not passed on. If the handler returns "7", the link's next
    // message goes to the message handler; if it returns an empty text, the next message comes
    // here again.
    const std::wstring peerId = _loginHandler(connection, msg);
    if (peerId.empty())
        return;
    connection->SetPeerId(peerId);
    _StreamLog(2, _LinkPrefix(*connection) + L"login handler has assigned peer ID");
}

void JsonMessageXchange::OnDisconnect(const std::shared_ptr<IJsonTcpConnect>& connection) {
    const CallbackScope scope(*this);
    _StreamLog(2, _LinkPrefix(*connection) + L"TCP notification: Disconnect ");
    // The null reason tells the handler that the link ended without a socket error.
    if (_disconnectHandler)
        _disconnectHandler(connection, nullptr);
}

void JsonMessageXchange::OnError(const std::shared_ptr<IJsonTcpConnect>& connection, ErrInfo err) {
    const CallbackScope scope(*this);
    const std::wstring reason = err.ToString(true);
    err.SetChecked();
    _StreamLog(2, _LinkPrefix(*connection) + L"TCP notification: Error: " + reason);
    // The handler gets a pointer to a local text, valid only during the call; it must copy the
    // text to keep it.
    if (_disconnectHandler)
        _disconnectHandler(connection, &reason);
}

} // namespace Network
