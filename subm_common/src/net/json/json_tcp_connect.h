#pragma once

#include "cmn/mutex.h"
#include "cmn/named_mutex.h"
#include "cmn/thread_annotations.h"
#include "json/stream_error.h"
#include "json/stream_parser.h"
#include "net/i_tcp_sock.h"
#include "net/json/i_json_tcp_connect.h"
#include "net/json/json_tcp_request.h"
#include "net/sock_addr.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

namespace Network {

class JsonTcpManager;

// A JSON link: the owner of one TCP socket of its manager's socket manager. Socket callbacks run on the
// event thread with the socket lock held and keep the link alive for their whole run. The link refers
// to its manager weakly, so it may outlive the manager; once disconnected it holds no socket. The socket
// lock is taken before the link's own locks, never while one of them is held.
class JsonTcpConnect final : public IJsonTcpConnect,
                             public ITcpSockManager,
                             public JSON::IStreamErrorSink,
                             public std::enable_shared_from_this<JsonTcpConnect> {
public:
    JsonTcpConnect(std::weak_ptr<JsonTcpManager> manager, std::shared_ptr<ITcpSock> socket,
                   std::wstring peerId, bool outgoing, JSON::IRawTextHook* hook, const SockAddr& remote);
    ~JsonTcpConnect() override;

    void SetPeerId(const std::wstring& peerId) override EXCLUDES(_socketMutex);
    std::wstring GetPeerId() override EXCLUDES(_socketMutex);
    std::shared_ptr<ITcpSock> GetSocket() override EXCLUDES(_socketMutex);
    bool IsOutgoing() override { return _outgoing; }
    TcpState GetState() override;
    uint64_t GetLastRecvTime() override { return _lastRecvTime.load(); }
    uint64_t GetLastSendTime() override { return _lastSendTime.load(); }
    ErrInfo Post(const JsonMsg& msg) override EXCLUDES(_socketMutex);
    ErrInfo Send(const JsonMsg& msg, std::shared_ptr<JsonMsg>& reply) override
        EXCLUDES(_socketMutex, _requestsMutex);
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
    // While its socket is being opened the link is in the table but not yet judged by the idle check.
    void SetOpening(bool opening) { _opening = opening; }
    bool IsOpening() const { return _opening.load(); }
    // Logs the end of the link and destroys its socket (under the socket's lock), once.
    void ReleaseSocket(bool log) EXCLUDES(_socketMutex);
    // Runs in ReleaseSocket between taking the socket's lock and destroying the socket.
    void SetReleasePauseForTest(std::function<void()> pause) EXCLUDES(_socketMutex);

private:
    std::wstring _LinkPrefix(const JsonTcpManager& manager);
    void _LogTraffic(const std::shared_ptr<JsonTcpManager>& manager, const wchar_t* direction,
                     const JsonMsg& msg);
    ErrInfo _Queue(std::shared_ptr<Packet> packet, ErrInfo err) EXCLUDES(_socketMutex);
    // False when the rest of the chunk is not to be looked at.
    bool _HandleValue(JsonTcpManager& manager, const std::shared_ptr<JsonTcpConnect>& self,
                      const JSON::Value& value);
    bool _CompleteRequest(const std::shared_ptr<JsonMsg>& msg) EXCLUDES(_requestsMutex);
    void _RemoveRequest(const std::shared_ptr<JsonTcpRequest>& request) EXCLUDES(_requestsMutex);
    // Ends the link after its socket reported an error (err set) or a close.
    void _OnSocketEnd(const wchar_t* notice, ErrInfo* err);

    cmn::Mutex _socketMutex;
    std::shared_ptr<ITcpSock> _socket GUARDED_BY(_socketMutex);
    std::function<void()> _releasePauseForTest GUARDED_BY(_socketMutex);
    const ITcpSock* const _key;
    std::wstring _peerId GUARDED_BY(_socketMutex);
    const bool _outgoing;
    const std::weak_ptr<JsonTcpManager> _manager;
    // Each request's reply is also under the requests lock.
    std::map<uint32_t, std::shared_ptr<JsonTcpRequest>> _requests GUARDED_BY(_requestsMutex);
    cmn::NamedMutex _requestsMutex{L"JsonTcpConnect::RequestsMutex"};
    std::unique_ptr<JSON::IStreamParser> _splitter; // event thread only
    ErrInfo* _chunkErrors = nullptr;                // the current chunk's failures; event thread only
    const SockAddr _remote;
    std::atomic<uint64_t> _lastRecvTime;
    std::atomic<uint64_t> _lastSendTime;
    std::atomic<bool> _opening{false};
};

} // namespace Network
