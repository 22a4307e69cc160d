#pragma once

#include "error/err_info.h"
#include "net/i_tcp_sock.h"
#include "net/json/i_json_tcp_connect.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace Network {

class IJsonMsgFactory;
class INetManager;
class JsonMsg;

using JsonConnectHandler = std::function<void(const std::shared_ptr<IJsonTcpConnect>& connection)>;
// Returns the peer id to give the link, or an empty text.
using JsonLoginHandler = std::function<std::wstring(const std::shared_ptr<IJsonTcpConnect>& connection,
                                                    const std::shared_ptr<JsonMsg>& msg)>;
using JsonMessageHandler = std::function<void(const std::shared_ptr<IJsonTcpConnect>& connection,
                                              const std::shared_ptr<JsonMsg>& msg)>;
// reason: the failure's short text after a socket error, null otherwise.
using JsonDisconnectHandler =
    std::function<void(const std::shared_ptr<IJsonTcpConnect>& connection, const std::wstring* reason)>;

struct JsonMessageXchangeConfig {
    static constexpr uint32_t kReplyTimeoutMs = 10000;
    static constexpr uint32_t kIdleCheckPeriodMs = 1000;

    IJsonMsgFactory* messageFactory = nullptr;       // not owned
    JsonConnectHandler connectHandler;               // a link came up, outgoing or accepted
    JsonLoginHandler loginHandler;                   // the messages of a link without a peer id
    JsonMessageHandler messageHandler;               // every other message
    JsonDisconnectHandler disconnectHandler;         // a link went down
    uint32_t peerIdleTimeoutMs = 0;                  // 0: never dropped for silence
    uint32_t idleSendIntervalMs = 0;                 // 0: no "idle" is sent
    uint32_t replyTimeoutMs = kReplyTimeoutMs;       // IJsonTcpConnect::Send
    uint32_t idleCheckPeriodMs = kIdleCheckPeriodMs; // between the end of one idle check and the next
    // How long an outgoing connect may take before it fails with a timeout.
    uint32_t connectTimeoutMs = TcpSockParams::kDefaultConnectTimeoutMs;
};

// The front end of JSON messaging: connects to JSON servers, optionally listens as one, runs the idle
// supervision of its links on the shared timer thread and calls the application's handlers on the
// thread that sees each event. Init, Stop and the connect and listen calls come from application
// threads, never at the same time.
class IJsonMessageXchange {
public:
    virtual ~IJsonMessageXchange() = default;
    // (Re)starts with a new link manager on the socket manager, which must outlive the exchange's links.
    virtual ErrInfo Init(INetManager* netManager, const JsonMessageXchangeConfig& config) = 0;
    virtual ErrInfo StartJsonServer(const wchar_t* address, uint16_t port) = 0;
    virtual ErrInfo ConnectToJsonServer(std::shared_ptr<IJsonTcpConnect>& connection,
                                        const wchar_t* serverAddress, uint32_t serverPort,
                                        const std::wstring& peerId) = 0;
    // localAddress null: the system picks the local end.
    virtual ErrInfo ConnectToJsonServerFrom(std::shared_ptr<IJsonTcpConnect>& connection,
                                            const wchar_t* localAddress, uint32_t localPort,
                                            const wchar_t* serverAddress, uint32_t serverPort,
                                            const std::wstring& peerId) = 0;
    // Ends the idle supervision (waiting for a check in progress) and closes every link. Returns once no
    // handler runs or can start; called from a handler, once no other thread's runs.
    virtual void Stop() = 0;
    virtual void CheckIdle() = 0;
};

std::shared_ptr<IJsonMessageXchange> CreateJsonMessageXchange(const std::wstring& name);

} // namespace Network
