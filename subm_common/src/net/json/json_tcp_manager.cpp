/*
 * Keeps the table of live JSON links, keyed by socket address, and opens, accepts, watches and
 * closes them. Outgoing links enter the table before their socket opens, and accepted ones only
 * while the manager is started. The table lock is held just for lookups and changes; sockets are
 * released, messages posted and the receiver called outside it, because the event thread takes
 * this lock while holding a socket's lock. TakeOut decides which thread ends a link, so two
 * threads never both report it.
 */
#include "net/json/json_tcp_manager.h"

#include "cmn/timed_lock_guard.h"
#include "env/environment.h"
#include "log/debug_log.h"
#include "net/base_sock.h"
#include "net/json/json_msg_common.h"
#include "net/tcp_sock.h"
#include "os/ticks.h"

#include <vector>

namespace Network {

std::shared_ptr<IJsonTcpManager> CreateJsonTcpManager(const std::wstring& name, INetManager* netManager,
                                                      JSON::IRawTextHook* hook) {
    return std::make_shared<JsonTcpManager>(name, netManager, hook);
}

JsonTcpManager::JsonTcpManager(const std::wstring& name, INetManager* netManager, JSON::IRawTextHook* hook)
    : _log(GetEnvironment()->GetLog()), _prefix(L"JsonTcpManager: " + name + L": "),
      _streamEnabled(_log && _log->IsStreamEnabled(L"JsonTcpManager")),
      _name(name.empty() ? std::wstring(L"JsonTcpManager") : name), _netManager(netManager), _hook(hook) {}

// The weak references held by the links have expired by now, so the links can't call back into the
// manager during this Stop.
JsonTcpManager::~JsonTcpManager() {
    Stop();
}

// Whether the stream is enabled was read once in the constructor, but the logging level is read on
// each call and can change at run time.
bool JsonTcpManager::IsLogOn(int32_t level) const {
    return _streamEnabled && _log && _log->GetLoggingLevel() >= level;
}

void JsonTcpManager::Log(int32_t level, const std::wstring& text) const {
    if (IsLogOn(level))
        _log->Write(text);
}

bool JsonTcpManager::IsTrafficLogged() const {
    return IsLogOn(4) && _netManager && _netManager->IsLogging();
}

ErrInfo JsonTcpManager::Init(const JsonTcpManagerConfig& config) {
    _config = config;
    // Keeps at least two idle sends within one timeout: with a timeout of 10000 ms, an interval of
    // 6000 becomes 5000. A zero in either setting turns that feature off and is left alone. A
    // timeout of 1 gives an interval of 0, so idle sending stops.
    const uint64_t timeout = _config.peerIdleTimeoutMs;
    if (timeout != 0 && _config.idleSendIntervalMs != 0 && 2 * _config.idleSendIntervalMs >= timeout)
        _config.idleSendIntervalMs = timeout / 2;
    return ERR_INFO("Network::JsonTcpManager::Init");
}

ErrInfo JsonTcpManager::Start() {
    _started = true;
    return ERR_INFO("Network::JsonTcpManager::Start");
}

void JsonTcpManager::Stop() {
    {
        cmn::TimedLockGuard guard(_connectionsMutex, L"Stop");
        // Cleared under the table lock before the table is emptied: an accept that comes later is
        // refused, and one that came earlier is in the table and gets closed below.
        _started = false;
    }
    StopListen();
    std::map<const ITcpSock*, std::shared_ptr<JsonTcpConnect>> links;
    {
        cmn::TimedLockGuard guard(_connectionsMutex, L"Stop");
        // The links are moved out first and released without the table lock. Releasing one waits
        // for its socket's lock, whose holder may itself be waiting for the table in Contains or
        // TakeOut. The receiver is not told about these links.
        links.swap(_connections);
    }
    for (auto& [socket, link] : links)
        link->ReleaseSocket(false);
}

bool JsonTcpManager::Contains(const JsonTcpConnect* connection) {
    cmn::TimedLockGuard guard(_connectionsMutex, L"Contains");
    const auto found = _connections.find(connection->Key());
    // The key outlives its socket, and a newer socket may get the same address, so the link itself
    // is compared too.
    return found != _connections.end() && found->second.get() == connection;
}

// Finding and erasing happen under one lock, so of several threads ending a link exactly one gets
// it; the others get null and must leave the reporting to that one.
std::shared_ptr<JsonTcpConnect> JsonTcpManager::TakeOut(const JsonTcpConnect* connection) {
    cmn::TimedLockGuard guard(_connectionsMutex, L"TakeOut");
    const auto found = _connections.find(connection->Key());
    if (found == _connections.end() || found->second.get() != connection)
        return nullptr;
    std::shared_ptr<JsonTcpConnect> link = std::move(found->second);
    _connections.erase(found);
    return link;
}

ErrInfo JsonTcpManager::CreateClientConnect(std::shared_ptr<IJsonTcpConnect>& connection,
                                            const SockAddr& local, const SockAddr& remote,
                                            const std::wstring& peerId, bool registerAfterConnect) {
    ErrInfo err = ERR_INFO("Network::JsonTcpManager::CreateClientConnect");
    std::shared_ptr<ITcpSock> socket = _netManager ? _netManager->CreateTcpSocket() : nullptr;
    if (!socket)
        return err.SetErrStr(L"Can not create TCP socket");
    auto link = std::make_shared<JsonTcpConnect>(weak_from_this(), socket, peerId, true, _hook, remote);
    // Set before the socket opens, so a handler that runs during Open can already see the link in
    // the caller's variable; a failed Open resets it.
    connection = link;
    // Must come before the link enters the table, or the idle check could read the unopened socket
    // as closed and drop it.
    link->SetOpening(true);
    {
        cmn::TimedLockGuard guard(_connectionsMutex, L"CreateClientConnect");
        // Added before Open because the link's OnConnect reports only links found in the table.
        _connections[socket.get()] = link;
    }
    TcpSockParams params;
    params.localAddr = local;
    params.remoteAddr = remote;
    params.maxSendChunk = kSocketChunkBytes;
    params.recvSize = kSocketChunkBytes;
    params.owner = link.get();
    params.registerAfterConnect = registerAfterConnect;
    params.connectTimeoutMs = _config.connectTimeoutMs;
    ErrInfo opened = ERR_INFO("Network::JsonTcpManager::CreateClientConnect");
    if (auto* base = dynamic_cast<BaseSock*>(socket.get())) {
        cmn::TimedLockGuard guard(base->SockMutex(), L"outgoing TCP connection: JSON CreateClientConnect");
        opened = socket->Open(params);
    } else {
        opened = socket->Open(params);
    }
    if (!opened.IsOk()) {
        connection.reset();
        // Stop or a socket event may have taken the link out already; then the release is theirs.
        if (const std::shared_ptr<JsonTcpConnect> removed = TakeOut(link.get()))
            removed->ReleaseSocket(false);
        return opened;
    }
    // The times are renewed before the flag is cleared, so the idle check never measures from
    // before the opening.
    link->SetTimes(os::GetTicks());
    link->SetOpening(false);
    return err;
}

ITcpSockManager* JsonTcpManager::OnAccept(ITcpListenSock*, std::shared_ptr<TcpSock> socket) {
    if (!socket)
        return nullptr;
    const SockAddr remote = socket->GetParams().remoteAddr;
    auto link =
        std::make_shared<JsonTcpConnect>(weak_from_this(), socket, std::wstring(), false, _hook, remote);
    {
        cmn::TimedLockGuard guard(_connectionsMutex, L"OnAccept");
        // Tested under the same lock as the insertion, so no link can slip in after Stop has
        // emptied the table. On refusal the link's destructor destroys the socket once the guard
        // is gone.
        if (!_started)
            return nullptr;
        _connections[socket.get()] = link;
    }
    if (IJsonTcpReceiver* receiver = _config.receiver)
        receiver->OnAccept(link);
    // A bare pointer: the table's reference is what keeps the link alive after this returns.
    return link.get();
}

void JsonTcpManager::OnError(ITcpListenSock*, ErrInfo err) {
    err.SetChecked();
}

ErrInfo JsonTcpManager::StartListen(const SockAddr& address) {
    ErrInfo err = ERR_INFO("Network::JsonTcpManager::StartListen");
    // A manager has one listener at a time, so a repeated call closes the old one first, even if
    // the new one then fails to open.
    StopListen();
    _listener = _netManager ? _netManager->CreateServerSocket() : nullptr;
    if (!_listener)
        return err.SetErrStr(L"Can not create listen sock");
    TcpListenSockParams params;
    params.localAddr = address;
    params.maxSendChunk = kSocketChunkBytes;
    params.recvSize = kSocketChunkBytes;
    params.listenManager = this;
    ErrInfo opened = _listener->Open(params);
    if (!opened.IsOk()) {
        StopListen();
        return opened;
    }
    return err;
}

void JsonTcpManager::StopListen() {
    if (!_listener)
        return;
    _listener->Destroy();
    _listener.reset();
}

SockAddr JsonTcpManager::GetListenAddress() {
    // The cast gives null for a missing listener too, so the address is then unset.
    auto* base = dynamic_cast<BaseSock*>(_listener.get());
    return base ? base->GetLocalAddr() : SockAddr();
}

void JsonTcpManager::CheckIdle() {
    const uint64_t timeoutMs = _config.peerIdleTimeoutMs;
    const uint64_t intervalMs = _config.idleSendIntervalMs;
    // With both settings at 0 the check does nothing at all, and closed links aren't collected
    // here either.
    if (timeoutMs == 0 && intervalMs == 0)
        return;
    const uint64_t now = os::GetTicks();
    const uint64_t timeout = os::MsToTicks(timeoutMs);
    const uint64_t interval = os::MsToTicks(intervalMs);
    // Each pass drops at most one link, because the table may change while the lock is released.
    // The scan then starts again with the same now, and links whose idle post succeeded are not
    // chosen twice.
    for (;;) {
        std::shared_ptr<JsonTcpConnect> drop;
        std::vector<std::shared_ptr<JsonTcpConnect>> quiet;
        {
            cmn::TimedLockGuard guard(_connectionsMutex, L"CheckIdle");
            for (auto it = _connections.begin(); it != _connections.end() && !drop; ++it) {
                const std::shared_ptr<JsonTcpConnect>& link = it->second;
                // A socket not opened yet reads as closed.
                if (link->IsOpening())
                    continue;
                switch (link->GetState()) {
                case TcpState::Connected:
                    // The comparison is strict: with a timeout of 100 ticks and the last receipt
                    // at 1000, the link is kept at 1100 and dropped at 1101. The timeout is tested
                    // first, so a link due for both is dropped and gets no idle message.
                    if (timeoutMs != 0 && link->GetLastRecvTime() + timeout < now)
                        drop = link;
                    else if (intervalMs != 0 && link->GetLastSendTime() + interval < now)
                        quiet.push_back(link);
                    break;
                case TcpState::Closed:
                    drop = link;
                    break;
                case TcpState::Connecting:
                    // Keeps both times current while connecting, so a slow connect is not counted
                    // as silence afterwards.
                    link->SetTimes(now);
                    break;
                }
            }
        }
        // Posted before the drop is handled, so links found quiet in this pass get their message
        // even if another link ends.
        if (!quiet.empty()) {
            const JsonMsgIdle idle;
            for (const auto& link : quiet)
                link->Post(idle);
        }
        if (!drop)
            return;
        // A socket close racing with this check reports the link itself when it took it out first.
        if (!TakeOut(drop.get()))
            continue;
        Log(2, drop->GetRemoteAddrText() + L" : Disconnect peer. Peer idle timeout");
        // Released before the receiver is told, so the OnDisconnect handler sees a link without a
        // socket and in the Closed state.
        drop->ReleaseSocket(true);
        if (IJsonTcpReceiver* receiver = _config.receiver)
            receiver->OnDisconnect(drop);
    }
}

} // namespace Network
