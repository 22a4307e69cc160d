/*
 * Keeps a set of TCP links to the servers and merges their traffic into one stream of events for
 * the owner. SetConfig only stores the wanted list and wakes the client thread; Run picks it up,
 * rebuilds the links and on each pass connects those that are down and due. The exchange's
 * handlers run on other threads and post connect, message and disconnect events, with the filter
 * removing second copies of a message. Outgoing messages go straight to each connected link.
 * _linksLock guards the links and the early connects, _configLock the wanted configuration.
 */
#include "client/abonent_json_client.h"

#include "client/server_tcp_events.h"
#include "env/environment.h"
#include "messages/json_msg_factory.h"
#include "messages/json_msg_lists.h"
#include "messages/json_msg_setup.h"
#include "messages/json_msg_simple.h"
#include "net/json/json_msg.h"
#include "net/json/json_msg_common.h"
#include "os/ticks.h"
#include "sync/event_listener.h"
#include "text/format.h"

#include <algorithm>

namespace BrvClient {
namespace {

const wchar_t* AddressOrNull(const std::wstring& address) {
    return address.empty() ? nullptr : address.c_str();
}

uint32_t Count(size_t n) {
    return static_cast<uint32_t>(n);
}

} // namespace

// Name "A" at index 0 gives "A#Brevant-JSON-client.0". The index keeps two links to one server
// apart, while _OnMessage cuts the name at '#' to get the part they share, so the separator must
// stay the same in both places.
std::wstring JsonClientLinkName(const JsonClientConfig& config, size_t index) {
    return Format(L"%ls#%ls.%lu", config.Name, AbonentJsonClient::kExchangeName, Count(index));
}

// ConnectState is built from the member Name, as the parameter has been moved from by then; this
// relies on Name being declared before it.
JsonClient::JsonClient(std::wstring name, const JsonClientConfig& config)
    : Name(std::move(name)), ServerAddress(config.ServerAddress), ServerPort(config.ServerPort),
      SelfAddress(config.SelfAddress), SelfPort(config.SelfPort), ConnectState(L"JsonClient." + Name) {}

std::shared_ptr<IAbonentJsonClient> CreateAbonentJsonClient(Sync::IEventSender* owner,
                                                            std::shared_ptr<Network::INetManager> netManager,
                                                            const AbonentJsonClientTimings& timings) {
    return std::make_shared<AbonentJsonClient>(owner, std::move(netManager), timings);
}

AbonentJsonClient::AbonentJsonClient(Sync::IEventSender* owner,
                                     std::shared_ptr<Network::INetManager> netManager,
                                     const AbonentJsonClientTimings& timings)
    : _owner(owner), _netManager(std::move(netManager)),
      _exchange(Network::CreateJsonMessageXchange(kExchangeName)), _log(GetEnvironment()->GetLog()),
      _logEnabled(_log && _log->IsStreamEnabled(L"AbonentJsonClient")), _timings(timings),
      _filter(timings.filterPeriodMs, timings.filterClock) {
    _exchangeConfig.messageFactory = &Network::Brevant::JsonMsgFactory::Instance();
    _exchangeConfig.connectHandler = [this](const auto& connection) { _OnConnect(connection); };
    _exchangeConfig.messageHandler = [this](const auto& connection, const auto& message) {
        _OnMessage(connection, message);
    };
    _exchangeConfig.disconnectHandler = [this](const auto& connection, const std::wstring* reason) {
        _OnDisconnect(connection, reason);
    };
    _exchangeConfig.peerIdleTimeoutMs = timings.peerIdleTimeoutMs;
    _exchangeConfig.idleSendIntervalMs = timings.idleSendIntervalMs;
    _exchangeConfig.idleCheckPeriodMs = timings.idleCheckPeriodMs;
    _exchangeConfig.connectTimeoutMs = timings.connectTimeoutMs;
}

AbonentJsonClient::~AbonentJsonClient() {
    if (_running) {
        ErrInfo err = Stop();
        err.SetChecked();
    }
    // No handler may run once the members start going.
    _exchange->Stop();
    os::MyThread::Stop(1);
}

void AbonentJsonClient::_Log(int32_t level, const std::wstring& text) {
    if (_logEnabled)
        LogAtLevel(_log, level, L"AbonentJsonClient: " + text);
}

void AbonentJsonClient::SetConfig(const std::vector<JsonClientConfig>* list, bool reconnect) {
    {
        cmn::LockGuard guard(_configLock);
        // The flag is overwritten, not accumulated, so the last call before the client thread
        // looks is the one that counts. A null list leaves the stored links as they are.
        _reconnectRequested = reconnect;
        if (list)
            _pending = *list;
    }
    _wake.Signal();
}

ErrInfo AbonentJsonClient::Start() {
    ErrInfo err = ERR_INFO("BrvClient::AbonentJsonClient::Start");
    if (_running)
        return err.SetErrStr(L"AbonentJsonClient: already started.");
    ErrInfo init = _exchange->Init(_netManager.get(), _exchangeConfig);
    if (!init.IsOk())
        return init;
    _Log(1, L"Starting processing thread");
    // Set before the thread starts, because Run tests it at once and would otherwise leave its
    // loop. A failed start takes it back, so that Start can be tried again.
    _running = true;
    if (!os::MyThread::Start(0)) {
        _running = false;
        return err.SetErrStr(L"AbonentJsonClient: can not start the processing thread.");
    }
    return err;
}

ErrInfo AbonentJsonClient::Stop() {
    ErrInfo err = ERR_INFO("BrvClient::AbonentJsonClient::Stop");
    if (!_running)
        return err.SetErrStr(L"AbonentJsonClient: already stopped.");
    _Log(1, L"Stopping processing thread");
    // The flag must fall before the signal, so that the woken thread sees it and leaves its loop.
    // Without the signal it could sleep on for up to wakeMs.
    _running = false;
    _wake.Signal();
    os::MyThread::Stop(1);
    return err;
}

uint32_t AbonentJsonClient::GetConnectionsState(std::vector<JsonClientState>* out) {
    cmn::LockGuard guard(_linksLock);
    if (out)
        out->clear();
    uint32_t connected = 0;
    // A link that has no connection yet is listed as Closed, so out keeps one entry per link in
    // configuration order. With two links and one of them up, this returns 1 and fills two
    // entries.
    for (const auto& link : _links) {
        const Network::TcpState state =
            link->Connection ? link->Connection->GetState() : Network::TcpState::Closed;
        if (state == Network::TcpState::Connected)
            ++connected;
        if (out)
            out->push_back({link->ServerAddress, link->ServerPort, static_cast<int32_t>(state)});
    }
    return connected;
}

uint32_t AbonentJsonClient::SendOk(uint32_t ackMsgId) {
    return _SendToAll(Network::JsonMsgOk(ackMsgId));
}

uint32_t AbonentJsonClient::SendError(uint32_t ackMsgId, const wchar_t* text) {
    Network::JsonMsgError message;
    message._code = 0;
    message._txt = text ? text : L"";
    message._ackMsgId = ackMsgId;
    return _SendToAll(message);
}

uint32_t AbonentJsonClient::Send(const Network::Brevant::JsonMsgIntercomGuiAction& message) {
    return _SendToAll(message);
}

uint32_t AbonentJsonClient::Send(const Network::Brevant::JsonMsgReqConversationsList& message) {
    return _SendToAll(message);
}

uint32_t AbonentJsonClient::Send(const Network::Brevant::JsonMsgSetup& message) {
    return _SendToAll(message);
}

uint32_t AbonentJsonClient::Send(const Network::Brevant::JsonMsgLogin& message) {
    return _SendToAll(message);
}

uint32_t AbonentJsonClient::Send(const Network::Brevant::JsonMsgConnect& message) {
    return _SendToAll(message);
}

uint32_t AbonentJsonClient::Send(const Network::Brevant::JsonMsgConnectState& message) {
    return _SendToAll(message);
}

uint32_t AbonentJsonClient::_SendToAll(const Network::JsonMsg& message) {
    cmn::LockGuard guard(_linksLock);
    // Every copy carries the same _msgId. A link that is not connected at this moment is skipped,
    // and nothing is kept to send to it later.
    for (const auto& link : _links)
        if (link->Connection && link->Connection->GetState() == Network::TcpState::Connected)
            link->Connection->Post(message); // a failure reports itself
    return message._msgId;
}

int32_t AbonentJsonClient::Run() {
    // Local to one run: after Stop and a new Start it is empty again, so a stored non-empty list
    // counts as changed and the links are rebuilt. Setting an equal list during a run restarts
    // nothing.
    std::vector<JsonClientConfig> applied;
    while (_running) {
        _wake.WaitMilliseconds(_timings.wakeMs);
        // Tested again after the sleep, so that a stop does not begin another round of connects.
        if (!_running)
            break;
        bool changed = false;
        bool reconnect = false;
        {
            cmn::LockGuard guard(_configLock);
            changed = _pending != applied;
            applied = _pending;
            reconnect = _reconnectRequested;
            _reconnectRequested = false;
        }
        // A changed list wins over a reconnect request, since rebuilding the links drops the old
        // connections anyway.
        if (changed) {
            _Log(1, L"Received new configuration parameters. Restarting JSON clients now.");
            _DisconnectAll();
            _InitClients(applied);
        } else if (reconnect) {
            _Log(1, L"Received reconnect request. Reconnecting JSON clients now.");
            _DisconnectAll();
        }
        // Runs on every pass, also when the wait merely timed out; this is what retries failed
        // links.
        _ConnectPending();
        ++_passes;
    }
    _DisconnectAll();
    return 0;
}

void AbonentJsonClient::_InitClients(const std::vector<JsonClientConfig>& applied) {
    _Log(1, Format(L"Initializing %lu JSON clients connections.", Count(applied.size())));
    {
        cmn::LockGuard guard(_linksLock);
        // This only lets go of the link objects and does not disconnect them, so _DisconnectAll
        // has to come first, as it does in Run.
        _links.clear();
        for (size_t i = 0; i < applied.size(); ++i) {
            const JsonClientConfig& config = applied[i];
            auto link = std::make_shared<JsonClient>(JsonClientLinkName(config, i), config);
            _Log(1, Format(L"Initialized new JSON client connection: \"%ls\", %ls:%lu", link->Name,
                           link->ServerAddress, link->ServerPort));
            _links.push_back(std::move(link));
        }
    }
    // With fewer than two links there is no second link to bring a copy, and a filter left on
    // could drop a new message that reuses a recent number.
    _filter.SetEnabled(applied.size() >= 2);
}

void AbonentJsonClient::_ConnectPending() {
    const int64_t now = os::NowMilliseconds();
    std::vector<std::shared_ptr<JsonClient>> due;
    {
        cmn::LockGuard guard(_linksLock);
        for (const auto& link : _links) {
            // With retryMs at 5000 and the last attempt at 20000, the link is skipped at 24999 and
            // due at 25000. The 0 left by _DisconnectAll makes it due in the same pass, provided
            // the clock itself has reached retryMs.
            if (now < link->LastAttemptMs + _timings.retryMs)
                continue;
            // A link still connecting is left to finish or fail.
            if (!link->Connection || link->Connection->GetState() == Network::TcpState::Closed)
                due.push_back(link);
        }
    }
    // Name lookups and connects run without the links lock.
    for (const auto& link : due)
        _Connect(*link, now);
    if (!due.empty())
        _Log(2, Format(L"%lu attempts to connect done.", Count(due.size())));
}

void AbonentJsonClient::_Connect(JsonClient& link, int64_t now) {
    _Log(2, Format(L"Attempt to connect JSON client \"%ls\" with self addr %ls:%lu to %ls:%lu.", link.Name,
                   link.SelfAddress, link.SelfPort, link.ServerAddress, link.ServerPort));
    // Set before the attempt and whatever its result, so the retry period runs from the start of
    // the pass and failures are spaced out too.
    link.LastAttemptMs = now;
    std::shared_ptr<Network::IJsonTcpConnect> connection;
    ErrInfo result =
        _exchange->ConnectToJsonServerFrom(connection, AddressOrNull(link.SelfAddress), link.SelfPort,
                                           link.ServerAddress.c_str(), link.ServerPort, link.Name);
    {
        // Storing the handle and searching the early connects under one lock covers both orders:
        // _OnConnect has either run already and parked the connection, or it runs later and finds
        // it in the link. Either way the owner gets one connect event.
        cmn::LockGuard guard(_linksLock);
        link.Connection = connection;
        // Reported only now, so that the owner finds the link connected when it handles the event.
        const auto early = std::find(_earlyConnects.begin(), _earlyConnects.end(), connection);
        if (connection && early != _earlyConnects.end()) {
            _earlyConnects.erase(early);
            _owner->Post(std::make_shared<ServerTcpConnectEvent>(connection));
        }
    }
    link.ConnectState.SetState(result);
    if (!result.IsOk())
        _Log(2, Format(L"Error connecting JSON client \"%ls\" to %ls:%lu: %ls", link.Name, link.ServerAddress,
                       link.ServerPort, result.GetErrStr()));
}

void AbonentJsonClient::_DisconnectAll() {
    _Log(2, L"Disconnecting JSON clients...");
    std::vector<std::shared_ptr<Network::IJsonTcpConnect>> dropped;
    std::vector<std::wstring> names;
    {
        cmn::LockGuard guard(_linksLock);
        for (const auto& link : _links) {
            if (link->Connection)
                dropped.push_back(std::move(link->Connection));
            link->Connection.reset();
            link->LastAttemptMs = 0;
            names.push_back(link->Name);
        }
        _earlyConnects.clear();
    }
    // Disconnect is called after the links lock is released. The handlers take that lock while a
    // socket's lock may be held, so disconnecting under it would reverse the order and could
    // deadlock.
    for (const auto& connection : dropped)
        connection->Disconnect();
    for (const auto& name : names)
        _Log(2, Format(L"JSON client \"%ls\" disconnected.", name));
}

void AbonentJsonClient::_OnConnect(const std::shared_ptr<Network::IJsonTcpConnect>& connection) {
    {
        cmn::LockGuard guard(_linksLock);
        const bool known = std::any_of(_links.begin(), _links.end(),
                                       [&](const auto& link) { return link->Connection == connection; });
        if (!known)
            _earlyConnects.push_back(connection);
        else
            _owner->Post(std::make_shared<ServerTcpConnectEvent>(connection));
    }
    _Log(2, Format(L"Connected JSON client \"%ls\" to %ls", connection->GetPeerId(),
                   connection->GetRemoteAddrText()));
}

void AbonentJsonClient::_OnDisconnect(const std::shared_ptr<Network::IJsonTcpConnect>& connection,
                                      const std::wstring* reason) {
    {
        cmn::LockGuard guard(_linksLock);
        // Down before its connect event went out: the owner hears of neither.
        const auto early = std::find(_earlyConnects.begin(), _earlyConnects.end(), connection);
        if (early != _earlyConnects.end())
            _earlyConnects.erase(early);
        else
            _owner->Post(
                std::make_shared<ServerTcpDisconnectEvent>(connection, reason ? *reason : std::wstring()));
    }
    // Lets Run look at the links without waiting out its sleep. The retry period still holds: a
    // link that dropped 2 seconds after its last attempt waits for the rest of retryMs.
    _wake.Signal();
    _Log(2, Format(L"Disconnected JSON client \"%ls\" from %ls (%ls)", connection->GetPeerId(),
                   connection->GetRemoteAddrText(), reason ? *reason : std::wstring(L"OK")));
}

void AbonentJsonClient::_OnMessage(const std::shared_ptr<Network::IJsonTcpConnect>& connection,
                                   const std::shared_ptr<Network::JsonMsg>& message) {
    // Idle messages leave here, before the filter, so they neither reach the owner nor fill its
    // memory.
    if (!connection || !message || message->_name == L"idle")
        return;
    const std::wstring peerId = connection->GetPeerId();
    const size_t hash = peerId.find(L'#');
    // Message 17 from "A#Brevant-JSON-client.0" and from "A#Brevant-JSON-client.1" both give
    // "A-17", so the second is dropped, while "B-17" from the other server passes. A peer id
    // without '#' gives just "17".
    const std::wstring key = hash == std::wstring::npos
                                 ? Format(L"%lu", message->_msgId)
                                 : Format(L"%ls-%lu", peerId.substr(0, hash), message->_msgId);
    if (_filter.IsDuplicate(key))
        return;
    _owner->Post(std::make_shared<ServerTcpMessageEvent>(connection, message));
}

} // namespace BrvClient
