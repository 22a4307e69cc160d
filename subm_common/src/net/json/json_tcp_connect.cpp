/*
 * Runs one JSON link over a TCP socket, from queuing frames to delivering received messages. Post
 * only queues a frame, while Send also registers a request under the message id and sleeps until
 * the event thread completes it or time runs out. Received bytes go through the stream parser;
 * each value becomes a message that either completes a waiting request or goes to the manager's
 * receiver. A link can end by Disconnect, a socket event, the idle check or the manager's Stop.
 * Except for Stop, which empties the whole table, the one that gets the link from TakeOut ends it.
 */
#include "net/json/json_tcp_connect.h"

#include "cmn/dcheck.h"
#include "cmn/timed_lock_guard.h"
#include "net/base_sock.h"
#include "net/json/json_msg.h"
#include "net/json/json_msg_common.h"
#include "net/json/json_tcp_manager.h"
#include "os/ticks.h"
#include "text/format.h"

#include <chrono>

namespace Network {

// _key is read from the _socket member, which is declared earlier and so already set; the socket
// parameter has been moved from by then. The key outlives the socket's release, so the link can
// still be looked up in the table. Both times start at now, so a new link does not count as idle.
JsonTcpConnect::JsonTcpConnect(std::weak_ptr<JsonTcpManager> manager, std::shared_ptr<ITcpSock> socket,
                               std::wstring peerId, bool outgoing, JSON::IRawTextHook* hook,
                               const SockAddr& remote)
    : _socket(std::move(socket)), _key(_socket.get()), _peerId(std::move(peerId)), _outgoing(outgoing),
      _manager(std::move(manager)), _splitter(JSON::CreateStreamParser(hook, this)), _remote(remote),
      _lastRecvTime(os::GetTicks()), _lastSendTime(_lastRecvTime.load()) {}

// Covers a link dropped without a disconnect; after an earlier release this finds no socket and
// does nothing.
JsonTcpConnect::~JsonTcpConnect() {
    ReleaseSocket(false);
}

void JsonTcpConnect::SetPeerId(const std::wstring& peerId) {
    cmn::LockGuard lock(_socketMutex);
    _peerId = peerId;
}

std::wstring JsonTcpConnect::GetPeerId() {
    cmn::LockGuard lock(_socketMutex);
    return _peerId;
}

// Returns its own reference, so the caller can use the socket without the lock even if
// ReleaseSocket empties the member meanwhile.
std::shared_ptr<ITcpSock> JsonTcpConnect::GetSocket() {
    cmn::LockGuard lock(_socketMutex);
    return _socket;
}

TcpState JsonTcpConnect::GetState() {
    const std::shared_ptr<ITcpSock> socket = GetSocket();
    return socket ? socket->GetState() : TcpState::Closed;
}

std::wstring JsonTcpConnect::GetRemoteAddrText() {
    return _remote.IsSet() ? _remote.ToString() : std::wstring();
}

void JsonTcpConnect::SetTimes(uint64_t ticks) {
    _lastRecvTime = ticks;
    _lastSendTime = ticks;
}

std::wstring JsonTcpConnect::_LinkPrefix(const JsonTcpManager& manager) {
    if (!_remote.IsSet())
        return manager.GetLogPrefix() + L": ";
    return Format(L"%ls(addr=%ls): ", manager.GetLogPrefix(), _remote.ToString());
}

void JsonTcpConnect::_LogTraffic(const std::shared_ptr<JsonTcpManager>& manager, const wchar_t* direction,
                                 const JsonMsg& msg) {
    // The message text is built only when it will be logged, because ToString serializes the whole
    // message.
    if (manager && msg._name != L"idle" && manager->IsTrafficLogged())
        manager->Log(4, _LinkPrefix(*manager) + direction + msg.ToString());
}

void JsonTcpConnect::ReleaseSocket(bool log) {
    std::shared_ptr<ITcpSock> socket;
    std::function<void()> pause;
    {
        // The swap lets exactly one caller get the socket; a second or concurrent call gets null
        // and returns. The lock is dropped before the socket's lock is taken, as the lock order
        // demands.
        cmn::LockGuard lock(_socketMutex);
        socket.swap(_socket);
        pause = _releasePauseForTest;
    }
    if (!socket)
        return;
    if (log)
        if (const std::shared_ptr<JsonTcpManager> manager = _manager.lock())
            manager->Log(2, _LinkPrefix(*manager) + L"Peer disconnected.");
    // A BaseSock is destroyed under its own lock, so a callback running on another thread finishes
    // first. _OnSocketEnd arrives here with that lock already held by its thread.
    if (auto* base = dynamic_cast<BaseSock*>(socket.get())) {
        cmn::TimedLockGuard guard(base->SockMutex(), L"JSON Disconnect");
        if (pause)
            pause();
        socket->Destroy();
    } else {
        socket->Destroy();
    }
}

void JsonTcpConnect::SetReleasePauseForTest(std::function<void()> pause) {
    cmn::LockGuard lock(_socketMutex);
    _releasePauseForTest = std::move(pause);
}

// err carries the caller's name, so a missing socket is reported as a failure of Post or Send. The
// send time moves only on success; a failed send therefore doesn't put off the next idle message.
ErrInfo JsonTcpConnect::_Queue(std::shared_ptr<Packet> packet, ErrInfo err) {
    const std::shared_ptr<ITcpSock> socket = GetSocket();
    if (!socket)
        return err.SetErrStr(L"TCP send failure : Socket is not open");
    ErrInfo queued = socket->Send(std::move(packet));
    if (queued.IsOk())
        _lastSendTime = os::GetTicks();
    return queued;
}

ErrInfo JsonTcpConnect::Post(const JsonMsg& msg) {
    _LogTraffic(_manager.lock(), L"==> post: ", msg);
    auto packet = Packet::Create(0);
    if (ErrInfo built = msg.ToPacket(*packet, false); !built.IsOk())
        return built;
    return _Queue(std::move(packet), ERR_INFO("Network::JsonTcpConnect::Post"));
}

void JsonTcpConnect::_RemoveRequest(const std::shared_ptr<JsonTcpRequest>& request) {
    cmn::TimedLockGuard guard(_requestsMutex, L"");
    // Sending the same message again while it waits replaces the entry under its id. Comparing the
    // pointers keeps the earlier call from erasing the later call's request.
    const auto found = _requests.find(request->msgId);
    if (found != _requests.end() && found->second == request)
        _requests.erase(found);
}

// Blocks the calling thread until a message whose "ack_msg_id" equals this message's id arrives,
// or the timeout passes.
ErrInfo JsonTcpConnect::Send(const JsonMsg& msg, std::shared_ptr<JsonMsg>& reply) {
    ErrInfo err = ERR_INFO("Network::JsonTcpConnect::Send");
    const std::shared_ptr<JsonTcpManager> manager = _manager.lock();
    // The reply would come on the thread that waits for it.
    DCHECK(!manager || !manager->IsOnEventThread());
    _LogTraffic(manager, L"==> send: ", msg);
    auto packet = Packet::Create(0);
    if (ErrInfo built = msg.ToPacket(*packet, true); !built.IsOk())
        return built;
    const uint64_t timeoutMs =
        manager ? manager->GetConfig().replyTimeoutMs : JsonTcpManagerConfig::kReplyTimeoutMs;
    auto request = std::make_shared<JsonTcpRequest>(msg._msgId);
    {
        cmn::TimedLockGuard guard(_requestsMutex, L"");
        // Registered before the frame is queued, because the event thread may receive the answer
        // before this thread starts to wait.
        _requests[msg._msgId] = request;
    }
    if (ErrInfo queued = _Queue(std::move(packet), err); !queued.IsOk()) {
        _RemoveRequest(request);
        return queued;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    std::shared_ptr<JsonMsg> answer;
    {
        // Not a timed guard: the wait itself is long by design.
        std::unique_lock lock(_requestsMutex);
        // The predicate covers both an answer that came before the wait began and a wakeup without
        // an answer.
        request->answered.wait_until(lock, deadline, [&] { return request->reply != nullptr; });
        answer = request->reply;
    }
    // Removed on success and on timeout alike. An answer arriving after that finds no request and
    // goes to the receiver like an ordinary message.
    _RemoveRequest(request);
    if (!answer)
        return err.SetErrStr(L"Reply timeout");
    // An "error" answer is handed back as well, so the caller gets the message together with a
    // failure carrying its text.
    reply = answer;
    if (answer->_name != L"error")
        return err;
    const auto* refusal = dynamic_cast<const JsonMsgError*>(answer.get());
    return err.SetErrStr(refusal ? refusal->_txt : std::wstring(L"Undefined error"));
}

void JsonTcpConnect::Disconnect() {
    const std::shared_ptr<JsonTcpManager> manager = _manager.lock();
    // Without its manager the link was already closed by the manager's Stop.
    if (!manager)
        return;
    // A second Disconnect gets null here and does nothing. The receiver isn't called on this path.
    if (const std::shared_ptr<JsonTcpConnect> removed = manager->TakeOut(this))
        removed->ReleaseSocket(true);
}

bool JsonTcpConnect::_CompleteRequest(const std::shared_ptr<JsonMsg>& msg) {
    std::shared_ptr<JsonTcpRequest> request;
    {
        cmn::TimedLockGuard guard(_requestsMutex, L"");
        const auto found = _requests.find(msg->_ackMsgId);
        if (found == _requests.end())
            return false;
        // The local reference keeps the request alive for notify_all, since the waiting thread may
        // time out and erase the entry once the lock is released. The entry itself is left for
        // Send to remove.
        request = found->second;
        request->reply = msg;
    }
    request->answered.notify_all();
    return true;
}

// Errors dropped by the parser are gathered into the current chunk's error. Outside a chunk there
// is nowhere to put them, so they stay unhandled.
void JsonTcpConnect::OnDroppedError(ErrInfo& error) {
    if (!_chunkErrors)
        return;
    _chunkErrors->AppendErrStr(error.GetErrStr());
    error.SetChecked();
}

bool JsonTcpConnect::_HandleValue(JsonTcpManager& manager, const std::shared_ptr<JsonTcpConnect>& self,
                                  const JSON::Value& value) {
    std::shared_ptr<JsonMsg> msg = JsonMsg::FromValue(value, manager.GetConfig().messageFactory, &_remote);
    if (!msg) {
        ERR_INFO("Network::JsonTcpConnect::OnDataReceived").SetErrStr(L"Can not create JsonMsg");
        // One bad value doesn't stop the chunk; the values after it are still handled.
        return true;
    }
    // Answers are matched before the table check, so a waiting Send is completed even if the link
    // has just been taken out. An answer that no request waits for goes on as a normal message.
    if (msg->_ackMsgId != 0 && _CompleteRequest(msg))
        return true;
    IJsonTcpReceiver* receiver = manager.GetConfig().receiver;
    if (!manager.Contains(this) || !receiver || msg->_name == L"idle")
        return true;
    _LogTraffic(manager.shared_from_this(), L"<== recv: ", *msg);
    receiver->OnMessage(self, msg);
    // The handler may have disconnected the link, in which case the state is Closed and the
    // remaining values are skipped.
    return GetState() == TcpState::Connected;
}

bool JsonTcpConnect::OnDataReceived(ITcpSock*, std::shared_ptr<Packet> chunk) {
    // A handler may disconnect the link or drop the last reference to it.
    const std::shared_ptr<JsonTcpConnect> self = weak_from_this().lock();
    if (!self || !chunk)
        return false;
    // Any received chunk counts as a sign of life, even one that completes no message.
    _lastRecvTime = os::GetTicks();
    const std::shared_ptr<JsonTcpManager> manager = _manager.lock();
    if (!manager || !_splitter)
        return false;
    ErrInfo errors = ERR_INFO("Network::JsonTcpConnect::OnDataReceived");
    // Points at a local object for the length of the loop only, so OnDroppedError can reach it; it
    // must be cleared before this method returns.
    _chunkErrors = &errors;
    _splitter->SetUtf8Stream(reinterpret_cast<const char*>(chunk->Data()), chunk->Size());
    while (const JSON::Value* value = _splitter->GetNext(errors))
        if (!_HandleValue(*manager, self, *value))
            break;
    _chunkErrors = nullptr;
    return false;
}

void JsonTcpConnect::OnConnect(ITcpSock*) {
    const std::shared_ptr<JsonTcpConnect> self = weak_from_this().lock();
    const std::shared_ptr<JsonTcpManager> manager = _manager.lock();
    if (!self || !manager)
        return;
    manager->Log(2, _LinkPrefix(*manager) + L"Connect peer. TCP notification OnConnect");
    IJsonTcpReceiver* receiver = manager->GetConfig().receiver;
    // A link already taken out of the table is not announced.
    if (receiver && manager->Contains(this))
        receiver->OnConnect(self);
}

void JsonTcpConnect::_OnSocketEnd(const wchar_t* notice, ErrInfo* err) {
    const std::shared_ptr<JsonTcpConnect> self = weak_from_this().lock();
    const std::shared_ptr<JsonTcpManager> manager = _manager.lock();
    if (!self || !manager)
        return;
    manager->Log(2, _LinkPrefix(*manager) + notice + (err ? err->ToString(true) : std::wstring()));
    // Whoever takes the link out of the table reports its end; the idle check may have been first.
    if (!manager->TakeOut(this)) {
        // Another path has already taken the link out, so this error is marked as handled and goes
        // no further.
        if (err)
            err->SetChecked();
        return;
    }
    // The receiver is told before the socket is released, so its handler can still reach the
    // socket through the link. Without a receiver the error stays unhandled.
    if (IJsonTcpReceiver* receiver = manager->GetConfig().receiver) {
        if (err)
            receiver->OnError(self, *err);
        else
            receiver->OnDisconnect(self);
    }
    ReleaseSocket(true);
}

void JsonTcpConnect::OnError(ITcpSock*, ErrInfo err) {
    _OnSocketEnd(L"Disconnect peer. TCP notification OnError", &err);
}

void JsonTcpConnect::OnClose(ITcpSock*, ErrInfo err) {
    // OnDisconnect takes no error, so the reason for the close is marked as handled here.
    err.SetChecked();
    _OnSocketEnd(L"Disconnect peer. TCP notification OnClose", nullptr);
}

} // namespace Network
