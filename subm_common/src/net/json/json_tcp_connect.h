#pragma once

#include "cmn/named_mutex.h"
#include "net/i_tcp_sock.h"
#include "net/json/i_json_tcp_connect.h"
#include "net/json/json_tcp_request.h"
#include "net/sock_addr.h"

#include "json/stream_error.h"
#include "json/stream_parser.h"
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace Network {

class JsonTcpManager;

// A JSON link: the owner of one TCP socket of its manager's socket manager. Socket callbacks run on the
// event thread with the socket lock held and keep the link alive for their whole run. The link refers
// to its manager weakly, so it may outlive the manager; once disconnected it holds no socket.
class JsonTcpConnect final : public IJsonTcpConnect,
                             public ITcpSockManager,
                             public JSON::IStreamErrorSink,
                             public std::enable_shared_from_this<JsonTcpConnect> {
public:
    JsonTcpConnect(std::weak_ptr<JsonTcpManager> manager, std::shared_ptr<ITcpSock> socket,
                   std::wstring peerId, bool outgoing, JSON::IRawTextHook* hook, const SockAddr& remote);
    ~JsonTcpConnect() override;

    void SetPeerId(const std::wstring& peerId) override;
    std::wstring GetPeerId() override;
    std::shared_ptr<ITcpSock> GetSocket() override;
    bool IsOutgoing() override { return _outgoing; }
    TcpState GetState() override;
    uint64_t GetLastRecvTime() override { return _lastRecvTime.load(); }
    uint64_t GetLastSendTime() override { return _lastSendTime.load(); }
    ErrInfo Post(const JsonMsg& msg) override;
    ErrInfo Send(const JsonMsg& msg, std::shared_ptr<JsonMsg>& reply) override;
    void Disconnect() override;
    std::wstring GetRemoteAddrText() override;

    void OnConnect(ITcpSock* socket) override;
    bool OnDataReceived(ITcpSock* socket, std::shared_ptr<Packet> chunk) override;
    void OnError(ITcpSock* socket, ErrInfo err) override;
    void OnClose(ITcpSock* socket, ErrInfo err) override;

    void OnDroppedError(ErrInfo& error) override;

    // The key of the link in its manager's table: the socket it was made with.
    const ITcpSock* Key() const { return _key; }
    void SetTimes(uint64_t ticks);
    // Logs the end of the link and destroys its socket (under the socket's lock), once.
    void ReleaseSocket(bool log);
    // Runs in ReleaseSocket between taking the socket's lock and destroying the socket.
    void SetReleasePauseForTest(std::function<void()> pause);

private:
    std::wstring _LinkPrefix(const JsonTcpManager& manager);
    void _LogTraffic(const std::shared_ptr<JsonTcpManager>& manager, const wchar_t* direction,
                     const JsonMsg& msg);
    ErrInfo _Queue(std::shared_ptr<Packet> packet, ErrInfo err);
    // False when the rest of the chunk is not to be looked at.
    bool _HandleValue(JsonTcpManager& manager, const std::shared_ptr<JsonTcpConnect>& self,
                      const JSON::Value& value);
    bool _CompleteRequest(const std::shared_ptr<JsonMsg>& msg);
    void _RemoveRequest(const std::shared_ptr<JsonTcpRequest>& request);
    // Ends the link after its socket reported an error (err set) or a close.
    void _OnSocketEnd(const wchar_t* notice, ErrInfo* err);

    std::mutex _socketMutex; // guards _socket, _peerId and the release pause
    std::shared_ptr<ITcpSock> _socket;
    std::function<void()> _releasePauseForTest; // under _socketMutex
    const ITcpSock* const _key;
    std::wstring _peerId;
    const bool _outgoing;
    const std::weak_ptr<JsonTcpManager> _manager;
    std::map<uint32_t, std::shared_ptr<JsonTcpRequest>> _requests;
    cmn::NamedMutex _requestsMutex{L"JsonTcpConnect::RequestsMutex"};
    std::unique_ptr<JSON::IStreamParser> _splitter; // event thread only
    ErrInfo* _chunkErrors = nullptr;                // the current chunk's failures; event thread only
    const SockAddr _remote;
    std::atomic<uint64_t> _lastRecvTime;
    std::atomic<uint64_t> _lastSendTime;
};

} // namespace Network
