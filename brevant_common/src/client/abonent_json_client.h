#pragma once

#include "client/i_abonent_json_client.h"
#include "client/json_msg_filter.h"
#include "cmn/mutex.h"
#include "cmn/thread_annotations.h"
#include "error/error_state.h"
#include "log/debug_log.h"
#include "net/i_tcp_sock.h"
#include "net/json/i_json_message_xchange.h"
#include "os/my_thread.h"
#include "sync/event_waiter.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Network {
class INetManager;
}
namespace Sync {
class IEventSender;
}

namespace BrvClient {

// The timings of the server client; tests shorten them and may give the duplicate filter its own clock.
struct AbonentJsonClientTimings {
    int64_t retryMs = 5000; // between two connection attempts of one link
    int64_t wakeMs = 1000;  // the client thread's longest sleep
    int64_t filterPeriodMs = JsonMsgFilter::kDefaultPeriodMs;
    JsonMsgFilter::Clock filterClock;  // empty: the steady clock
    uint32_t peerIdleTimeoutMs = 3500; // a silent server is dropped after this
    uint32_t idleSendIntervalMs = 1000;
    uint32_t idleCheckPeriodMs = Network::JsonMessageXchangeConfig::kIdleCheckPeriodMs;
    uint32_t connectTimeoutMs = Network::TcpSockParams::kDefaultConnectTimeoutMs; // per attempt
};

// One configured link. Its connection handle is guarded by the client's links lock.
struct JsonClient {
    JsonClient(std::wstring name, const JsonClientConfig& config);

    std::wstring Name;
    std::wstring ServerAddress;
    uint32_t ServerPort = 0;
    std::wstring SelfAddress;
    uint32_t SelfPort = 0;
    int64_t LastAttemptMs = 0; // os::NowMilliseconds of the last attempt; 0: never
    std::shared_ptr<Network::IJsonTcpConnect> Connection;
    ErrorState ConnectState; // the client thread's only
};

// Keeps the configured server links and turns what happens on them into server link events for the
// owner. SetConfig, Start, GetConnectionsState and the sends come from the hub thread, Stop from the main
// thread; the handlers run on the network event threads (the timer thread for an idle drop); Run is
// the client thread, which alone connects and drops links. The links lock is taken after a socket's lock
// (handlers) and is never held while one is taken; the two locks of the client are never nested.
class AbonentJsonClient final : public IAbonentJsonClient, public os::MyThread {
public:
    static constexpr const wchar_t* kExchangeName = L"Brevant-JSON-client";

    AbonentJsonClient(Sync::IEventSender* owner, std::shared_ptr<Network::INetManager> netManager,
                      const AbonentJsonClientTimings& timings);
    ~AbonentJsonClient() override;

    void SetConfig(const std::vector<JsonClientConfig>* list, bool reconnect) override EXCLUDES(_configLock);
    ErrInfo Start() override;
    ErrInfo Stop() override;
    uint32_t GetConnectionsState(std::vector<JsonClientState>* out) override EXCLUDES(_linksLock);
    uint32_t SendOk(uint32_t ackMsgId) override;
    uint32_t SendError(uint32_t ackMsgId, const wchar_t* text) override;
    uint32_t Send(const Network::Brevant::JsonMsgIntercomGuiAction& message) override;
    uint32_t Send(const Network::Brevant::JsonMsgReqConversationsList& message) override;
    uint32_t Send(const Network::Brevant::JsonMsgSetup& message) override;
    uint32_t Send(const Network::Brevant::JsonMsgLogin& message) override;
    uint32_t Send(const Network::Brevant::JsonMsgConnect& message) override;
    uint32_t Send(const Network::Brevant::JsonMsgConnectState& message) override;

    int32_t Run() override EXCLUDES(_configLock, _linksLock);
    // Passes of the client thread's loop so far.
    uint64_t GetPassCountForTest() const { return _passes.load(); }

private:
    uint32_t _SendToAll(const Network::JsonMsg& message) EXCLUDES(_linksLock);
    void _InitClients(const std::vector<JsonClientConfig>& applied) EXCLUDES(_linksLock);
    void _ConnectPending() EXCLUDES(_linksLock);
    void _Connect(JsonClient& link, int64_t now) EXCLUDES(_linksLock);
    void _DisconnectAll() EXCLUDES(_linksLock);
    void _OnConnect(const std::shared_ptr<Network::IJsonTcpConnect>& connection) EXCLUDES(_linksLock);
    void _OnDisconnect(const std::shared_ptr<Network::IJsonTcpConnect>& connection,
                       const std::wstring* reason) EXCLUDES(_linksLock);
    void _OnMessage(const std::shared_ptr<Network::IJsonTcpConnect>& connection,
                    const std::shared_ptr<Network::JsonMsg>& message);
    void _Log(int32_t level, const std::wstring& text);

    Sync::IEventSender* _owner; // not owned
    std::shared_ptr<Network::INetManager> _netManager;
    std::shared_ptr<Network::IJsonMessageXchange> _exchange;
    std::shared_ptr<IDebugLog> _log;
    bool _logEnabled = false;
    const AbonentJsonClientTimings _timings;
    std::atomic<bool> _running{false};
    std::atomic<uint64_t> _passes{0};
    EventWaiter _wake;
    Network::JsonMessageXchangeConfig _exchangeConfig;
    cmn::Mutex _linksLock; // also every link's Connection
    std::vector<std::shared_ptr<JsonClient>> _links GUARDED_BY(_linksLock);
    // Links that came up before their connect call returned; their connect event waits for the link.
    std::vector<std::shared_ptr<Network::IJsonTcpConnect>> _earlyConnects GUARDED_BY(_linksLock);
    cmn::Mutex _configLock;
    std::vector<JsonClientConfig> _pending GUARDED_BY(_configLock);
    bool _reconnectRequested GUARDED_BY(_configLock) = false;
    JsonMsgFilter _filter;
};

std::shared_ptr<IAbonentJsonClient> CreateAbonentJsonClient(Sync::IEventSender* owner,
                                                            std::shared_ptr<Network::INetManager> netManager,
                                                            const AbonentJsonClientTimings& timings = {});

} // namespace BrvClient
