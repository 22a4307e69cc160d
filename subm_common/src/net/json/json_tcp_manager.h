#pragma once

#include "cmn/named_mutex.h"
#include "cmn/thread_annotations.h"
#include "net/i_net_manager.h"
#include "net/i_tcp_listen_sock.h"
#include "net/json/i_json_tcp_manager.h"
#include "net/json/json_tcp_connect.h"

#include <atomic>
#include <map>
#include <memory>
#include <string>

class IDebugLog;

namespace Network {

// The JSON link manager: its table holds one reference to each live link. Made by CreateJsonTcpManager;
// links refer to it weakly. Lock order: a socket's lock, then the connections lock; the connections lock
// is never held while a socket's lock is taken or the receiver is called.
class JsonTcpManager final : public IJsonTcpManager,
                             public ITcpListenSockManager,
                             public std::enable_shared_from_this<JsonTcpManager> {
public:
    static constexpr uint32_t kSocketChunkBytes = 8192;

    JsonTcpManager(const std::wstring& name, INetManager* netManager, JSON::IRawTextHook* hook);
    ~JsonTcpManager() override;

    ErrInfo Init(const JsonTcpManagerConfig& config) override;
    ErrInfo Start() override;
    void Stop() override EXCLUDES(_connectionsMutex);
    bool IsStarted() override { return _started.load(); }
    ErrInfo CreateClientConnect(std::shared_ptr<IJsonTcpConnect>& connection, const SockAddr& local,
                                const SockAddr& remote, const std::wstring& peerId,
                                bool registerAfterConnect) override EXCLUDES(_connectionsMutex);
    ErrInfo StartListen(const SockAddr& address) override;
    void StopListen() override;
    void CheckIdle() override EXCLUDES(_connectionsMutex);

    ITcpSockManager* OnAccept(ITcpListenSock* listener, std::shared_ptr<TcpSock> socket) override
        EXCLUDES(_connectionsMutex);
    void OnError(ITcpListenSock* listener, ErrInfo err) override;

    // The bound address of the listening socket; unset when not listening.
    SockAddr GetListenAddress();
    const JsonTcpManagerConfig& GetConfig() const { return _config; }
    const std::wstring& GetName() const { return _name; }

    // For the links.
    bool Contains(const JsonTcpConnect* connection) EXCLUDES(_connectionsMutex);
    // Takes the link out of the table; null when it was not there.
    std::shared_ptr<JsonTcpConnect> TakeOut(const JsonTcpConnect* connection) EXCLUDES(_connectionsMutex);
    bool IsOnEventThread() const { return _netManager && _netManager->IsOnEventThread(); }
    bool IsLogOn(int32_t level) const;
    void Log(int32_t level, const std::wstring& text) const;
    // Message traffic lines: level 4 with the socket manager's logging on.
    bool IsTrafficLogged() const;
    const std::wstring& GetLogPrefix() const { return _prefix; }

private:
    std::shared_ptr<IDebugLog> _log;
    const std::wstring _prefix;
    const bool _streamEnabled;
    const std::wstring _name;
    INetManager* const _netManager;
    JsonTcpManagerConfig _config;
    std::shared_ptr<ITcpListenSock> _listener;
    std::map<const ITcpSock*, std::shared_ptr<JsonTcpConnect>> _connections GUARDED_BY(_connectionsMutex);
    cmn::NamedMutex _connectionsMutex{L"JsonTcpManager::ConnectsMutex"};
    std::atomic<bool> _started{false};
    JSON::IRawTextHook* const _hook;
};

} // namespace Network
