#pragma once

#include "cmn/mutex.h"
#include "cmn/thread_annotations.h"
#include "net/json/i_json_message_xchange.h"
#include "net/json/i_json_tcp_manager.h"
#include "net/sock_addr.h"
#include "timer/simple_timer.h"

#include <memory>
#include <string>

class IDebugLog;

namespace Network {

// The message exchange. Handlers run on the socket manager's event thread, or on the timer thread for
// links dropped by the idle check. The supervision lock guards the manager against the timer thread
// and is held for a whole check, so Stop and Init wait for a check in progress. Every link callback
// holds its manager while it runs, so Stop and Init also wait until the dropped manager is gone and no
// callback into the exchange runs; called from inside a callback, they wait for the other threads only.
// Lock order: the supervision lock, then the callback lock.
class JsonMessageXchange final : public IJsonMessageXchange, public IJsonTcpReceiver {
public:
    explicit JsonMessageXchange(const std::wstring& name);
    ~JsonMessageXchange() override;

    ErrInfo Init(INetManager* netManager, const JsonMessageXchangeConfig& config) override
        EXCLUDES(_callbackMutex);
    ErrInfo StartJsonServer(const wchar_t* address, uint16_t port) override;
    ErrInfo ConnectToJsonServer(std::shared_ptr<IJsonTcpConnect>& connection, const wchar_t* serverAddress,
                                uint32_t serverPort, const std::wstring& peerId) override;
    ErrInfo ConnectToJsonServerFrom(std::shared_ptr<IJsonTcpConnect>& connection, const wchar_t* localAddress,
                                    uint32_t localPort, const wchar_t* serverAddress, uint32_t serverPort,
                                    const std::wstring& peerId) override;
    void Stop() override EXCLUDES(_callbackMutex);
    void CheckIdle() override;

    void OnAccept(const std::shared_ptr<IJsonTcpConnect>& connection) override;
    void OnConnect(const std::shared_ptr<IJsonTcpConnect>& connection) override;
    void OnDisconnect(const std::shared_ptr<IJsonTcpConnect>& connection) override;
    void OnMessage(const std::shared_ptr<IJsonTcpConnect>& connection,
                   const std::shared_ptr<JsonMsg>& msg) override;
    void OnError(const std::shared_ptr<IJsonTcpConnect>& connection, ErrInfo err) override;

    // The bound address of the JSON server; unset when not listening.
    SockAddr GetListenAddress();

private:
    bool _IsStreamLogOn(int32_t level) const;
    void _StreamLog(int32_t level, const std::wstring& text) const;
    std::wstring _LinkPrefix(const std::wstring& peerId, const std::wstring& address) const;
    std::wstring _LinkPrefix(IJsonTcpConnect& connection) const;
    void _LogLinkUp(const std::shared_ptr<IJsonTcpConnect>& connection, const wchar_t* kind);
    class CallbackScope;

    // Ends the supervision, then stops and drops the manager; no handler runs afterwards.
    void _StopManager() EXCLUDES(_callbackMutex);
    // Returns once the dropped manager is gone and no callback runs but the caller's own.
    void _AwaitCallbacks() EXCLUDES(_callbackMutex);
    void _OnIdleTimer();
    // The manager as the application calls see it: they never overlap Init and Stop, its only writers.
    std::shared_ptr<IJsonTcpManager> _ManagerForCaller() const NO_THREAD_SAFETY_ANALYSIS { return _manager; }

    std::shared_ptr<IDebugLog> _log;
    const std::wstring _name;
    const std::wstring _prefix;
    const bool _streamEnabled;
    JsonConnectHandler _connectHandler;
    JsonLoginHandler _loginHandler;
    JsonMessageHandler _messageHandler;
    JsonDisconnectHandler _disconnectHandler;
    std::shared_ptr<IJsonTcpManager> _manager GUARDED_BY(_supervisionMutex);
    std::weak_ptr<IJsonTcpManager> _dropped; // the last manager Stop or Init let go of
    cmn::Mutex _callbackMutex ACQUIRED_AFTER(_supervisionMutex);
    size_t _callbacksRunning GUARDED_BY(_callbackMutex) = 0;
    bool _listening = false;
    cmn::RecursiveMutex _supervisionMutex;
    bool _supervising GUARDED_BY(_supervisionMutex) = false;
    uint32_t _checkPeriodMs GUARDED_BY(_supervisionMutex) = JsonMessageXchangeConfig::kIdleCheckPeriodMs;
    cmn::SimpleTimerCb _idleTimer; // last: destroyed (waiting for a firing) before what it uses
};

} // namespace Network
