#pragma once

#include "error/err_info.h"
#include "net/i_tcp_sock.h"
#include "net/json/i_json_tcp_connect.h"
#include "net/sock_addr.h"

#include <cstdint>
#include <memory>
#include <string>

namespace JSON {
class IRawTextHook;
}

namespace Network {

class IJsonMsgFactory;
class INetManager;

struct JsonTcpManagerConfig {
    static constexpr uint64_t kReplyTimeoutMs = 10000;

    IJsonTcpReceiver* receiver = nullptr;      // not owned
    IJsonMsgFactory* messageFactory = nullptr; // not owned
    uint64_t peerIdleTimeoutMs = 0;            // 0: never dropped for silence
    uint64_t idleSendIntervalMs = 0;           // 0: no "idle" is sent
    uint64_t replyTimeoutMs = kReplyTimeoutMs; // how long Send waits for its answer
    // How long an outgoing connect may take before it fails with a timeout.
    uint32_t connectTimeoutMs = TcpSockParams::kDefaultConnectTimeoutMs;
};

// Keeps a set of JSON links over TCP sockets of one socket manager: outgoing ones and, with a listening
// socket, accepted ones. Init, Start, Stop, StartListen and StopListen come from application threads,
// never at the same time; the other operations from any thread.
class IJsonTcpManager {
public:
    virtual ~IJsonTcpManager() = default;
    // Stores the configuration (before Start); when twice the interval reaches the timeout, the interval
    // becomes half the timeout.
    virtual ErrInfo Init(const JsonTcpManagerConfig& config) = 0;
    virtual ErrInfo Start() = 0;
    // Closes every link and the listening socket; the receiver hears nothing of it.
    virtual void Stop() = 0;
    virtual bool IsStarted() = 0;
    // An outgoing link, connecting; OnConnect or OnError follows on the event thread. local may be unset.
    virtual ErrInfo CreateClientConnect(std::shared_ptr<IJsonTcpConnect>& connection, const SockAddr& local,
                                        const SockAddr& remote, const std::wstring& peerId,
                                        bool registerAfterConnect) = 0;
    virtual ErrInfo StartListen(const SockAddr& address) = 0;
    virtual void StopListen() = 0;
    // Sends "idle" on quiet links and drops links whose peer has been silent too long (each reported
    // through OnDisconnect).
    virtual void CheckIdle() = 0;
};

// A manager named name (its log prefix) on the socket manager, which must outlive the manager's links'
// sockets. The hook, when given, rewrites received messages before they are parsed.
std::shared_ptr<IJsonTcpManager> CreateJsonTcpManager(const std::wstring& name, INetManager* netManager,
                                                      JSON::IRawTextHook* hook = nullptr);

} // namespace Network
