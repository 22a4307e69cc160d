/*
 * Runs one end of a JSON/TCP link on a thread of its own. Listen or Connect prepares the socket
 * and starts _Run, which polls, accepts, reads, cuts the bytes into frames and sends due idle
 * messages. Frames are stored under _mutex, announced through _cv to the Wait calls, and then
 * passed to the callback with no lock held. The Send calls end in _Write, which holds _writeMutex
 * for the whole frame. Code that needs both mutexes takes _writeMutex first or locks them together
 * with scoped_lock, and _wake interrupts the poll when the set of sockets to watch changes.
 */
#include "support/json_peer.h"

#include "json/parsing_builder.h"
#include "text/utf8.h"

namespace nettest {
namespace {

// Caps the sleep of _Run, so a due idle message or a new SetIdleSend value is noticed without any
// socket activity.
constexpr int kPollMs = 5;
constexpr size_t kReadBytes = 65536;

JSON::Value MessageValue(const std::wstring& name, uint32_t msgId) {
    JSON::Value value;
    value.Item(L"msg").SetString(name);
    value.Item(L"msg_id").SetUInt(msgId);
    return value;
}

} // namespace

std::unique_ptr<JsonPeer> JsonPeer::Listen(const Network::SockAddr& at) {
    // The constructor is private, so make_unique cannot be used here.
    std::unique_ptr<JsonPeer> peer(new JsonPeer());
    peer->_listener = RawSocket::TcpListener(at);
    if (peer->_listener.Handle() == os::kInvalidSocket)
        return nullptr;
    // Read back from the socket because the system picks the port when port 0 is asked for. It is
    // set before the thread starts, so Address needs no lock.
    peer->_address = peer->_listener.LocalAddr();
    peer->_Start();
    return peer;
}

std::unique_ptr<JsonPeer> JsonPeer::Connect(const Network::SockAddr& to) {
    RawSocket connection = RawSocket::TcpConnect(to);
    if (connection.Handle() == os::kInvalidSocket)
        return nullptr;
    std::unique_ptr<JsonPeer> peer(new JsonPeer());
    peer->_connection = std::move(connection);
    // The thread does not run yet, so no lock is needed. Counting this connection here gives its
    // frames the number 1.
    peer->_connections = 1;
    peer->_Start();
    return peer;
}

JsonPeer::~JsonPeer() {
    // The flag is set before the signal so that the woken loop sees it. The peer must not be
    // destroyed from onFrame, because that runs on the very thread joined here.
    _stop = true;
    _wake.Signal();
    if (_thread.joinable())
        _thread.join();
}

void JsonPeer::_Start() {
    // Starts the idle period now; a default time point would make the first idle message due at
    // once.
    _lastSent = std::chrono::steady_clock::now();
    _thread = std::thread([this] { _Run(); });
}

void JsonPeer::_Run() {
    while (!_stop) {
        std::vector<os::PollEntry> entries;
        {
            // Either the listener or the connection is watched, not both, so a further client
            // waits in the backlog until the current connection has ended. With reading stopped, a
            // connected peer watches no socket and wakes by signal or timeout.
            std::lock_guard lock(_mutex);
            const bool connected = _connection.Handle() != os::kInvalidSocket;
            if (!connected && _listener.Handle() != os::kInvalidSocket)
                entries.push_back({_listener.Handle(), os::kPollIn, 0});
            if (connected && _reading)
                entries.push_back({_connection.Handle(), os::kPollIn | os::kPollRdHup, 0});
        }
        os::WaitForSockets(_wake, entries, kPollMs);
        _wake.Drain();
        for (const os::PollEntry& entry : entries) {
            if (entry.ready == 0)
                continue;
            if (entry.handle == _listener.Handle())
                _AcceptOne();
            else
                _ReadAvailable();
        }
        _SendIdleIfDue();
    }
}

void JsonPeer::_AcceptOne() {
    // The poll has already reported the listener as ready, so there is no need to wait; a client
    // that has gone again just gives an invalid socket.
    RawSocket accepted = _listener.Accept(std::chrono::milliseconds(0));
    if (accepted.Handle() == os::kInvalidSocket)
        return;
    {
        // _Write uses _connection under _writeMutex and the other methods read it under _mutex, so
        // replacing it takes both.
        std::scoped_lock lock(_writeMutex, _mutex);
        _connection = std::move(accepted);
        ++_connections;
        _pending.clear();
        _lastSent = std::chrono::steady_clock::now();
    }
    _cv.notify_all();
}

// Call with _mutex held. Cuts off each part that ends in a zero byte and keeps the rest for the
// next read: the bytes {} 0x00 {"a" give one frame "{}" and leave {"a" pending.
void JsonPeer::_TakeFrames(std::vector<Frame>& ready) {
    for (size_t end = _pending.find('\0'); end != std::string::npos; end = _pending.find('\0')) {
        Frame frame;
        frame.bytes = _pending.substr(0, end);
        _pending.erase(0, end + 1);
        // Bytes that do not parse are still recorded as a frame, with an Undefined value.
        if (!JSON::ParseUtf8Text(frame.bytes, &frame.value))
            frame.value.Reset();
        frame.at = std::chrono::steady_clock::now();
        frame.connection = _connections;
        _frames.push_back(frame);
        ready.push_back(std::move(frame));
    }
}

void JsonPeer::_ReadAvailable() {
    std::vector<Frame> ready;
    bool ended = false;
    std::function<void(JsonPeer&, const Frame&)> onFrame;
    {
        std::lock_guard lock(_mutex);
        std::string buffer(kReadBytes, '\0');
        // Reads until the socket has nothing more, so one poll result can deliver several frames.
        while (_reading && _connection.Handle() != os::kInvalidSocket) {
            int error = 0;
            const int64_t n = os::ReceiveBytes(_connection.Handle(), buffer.data(), buffer.size(), &error);
            if (n > 0) {
                _pending.append(buffer.data(), static_cast<size_t>(n));
                continue;
            }
            // Zero bytes mean that the other side closed in order. An error other than "would
            // block" also ends the connection, while "would block" only ends this round.
            ended = n == 0 || error != os::kErrWouldBlock;
            break;
        }
        // Runs even when the connection has ended, so complete frames that came before the end are
        // still recorded and handed on.
        _TakeFrames(ready);
        onFrame = _onFrame;
    }
    _cv.notify_all();
    // Called without _mutex so that the callback can use the Send calls and the getters, which
    // lock it themselves.
    if (onFrame)
        for (const Frame& frame : ready)
            onFrame(*this, frame);
    if (ended)
        _EndConnection();
}

void JsonPeer::_EndConnection() {
    {
        std::scoped_lock lock(_writeMutex, _mutex);
        // Both the reading thread and Close can get here for the same connection; the second one
        // leaves at this point, so _ended counts each connection once.
        if (_connection.Handle() == os::kInvalidSocket)
            return;
        _connection.Close();
        ++_ended;
        _pending.clear();
    }
    _cv.notify_all();
    // Ends a running poll so that a listening peer watches its listener again without waiting for
    // the timeout.
    _wake.Signal();
}

void JsonPeer::_SendIdleIfDue() {
    uint32_t id = 0;
    {
        std::lock_guard lock(_mutex);
        const auto now = std::chrono::steady_clock::now();
        if (_idleMs == 0 || _connection.Handle() == os::kInvalidSocket ||
            now - _lastSent < std::chrono::milliseconds(_idleMs))
            return;
        id = _nextIdleId++;
    }
    // Sent after _mutex is released, because _Write locks it again to update _lastSent.
    SendMessage(L"idle", id);
}

bool JsonPeer::_Write(const std::string& bytes) {
    // Held for the whole send so that frames from different threads do not mix on the wire. _mutex
    // is taken only afterwards, so a slow send does not hold up reading.
    std::lock_guard lock(_writeMutex);
    if (_connection.Handle() == os::kInvalidSocket)
        return false;
    if (!_connection.SendAll(std::vector<uint8_t>(bytes.begin(), bytes.end())))
        return false;
    std::lock_guard state(_mutex);
    _lastSent = std::chrono::steady_clock::now();
    return true;
}

bool JsonPeer::IsConnected() {
    std::lock_guard lock(_mutex);
    return _connection.Handle() != os::kInvalidSocket;
}

size_t JsonPeer::ConnectionCount() {
    std::lock_guard lock(_mutex);
    return _connections;
}

size_t JsonPeer::EndedCount() {
    std::lock_guard lock(_mutex);
    return _ended;
}

// The count is a total since the peer was made, so a test that expects one reconnect waits for 2;
// a total already reached returns at once.
bool JsonPeer::WaitConnections(size_t count, std::chrono::milliseconds deadline) {
    std::unique_lock lock(_mutex);
    return _cv.wait_for(lock, deadline, [&] { return _connections >= count; });
}

bool JsonPeer::WaitEnded(size_t count, std::chrono::milliseconds deadline) {
    std::unique_lock lock(_mutex);
    return _cv.wait_for(lock, deadline, [&] { return _ended >= count; });
}

bool JsonPeer::SendMessage(const std::wstring& name, uint32_t msgId, const JSON::Value& fields,
                           bool request) {
    JSON::Value value = MessageValue(name, msgId);
    // These members are written after msg and msg_id and replace them when the names are equal,
    // while "req" is set last. Fields that are not an object are ignored.
    if (fields.GetType() == JSON::ValueType::Object)
        fields.ForEachItem(
            [&](const std::wstring& key, const JSON::Value& member) { value.Item(key) = member; });
    if (request)
        value.Item(L"req").SetInt(1);
    return SendValue(value);
}

bool JsonPeer::SendOk(uint32_t msgId, uint32_t ackMsgId) {
    JSON::Value fields;
    fields.Item(L"ack_msg_id").SetUInt(ackMsgId);
    return SendMessage(L"ok", msgId, fields);
}

bool JsonPeer::SendError(uint32_t msgId, uint32_t ackMsgId, const std::wstring& text, uint32_t code) {
    JSON::Value fields;
    fields.Item(L"ack_msg_id").SetUInt(ackMsgId);
    fields.Item(L"code").SetUInt(code);
    fields.Item(L"txt").SetString(text);
    return SendMessage(L"error", msgId, fields);
}

bool JsonPeer::SendValue(const JSON::Value& value) {
    std::wstring text;
    value.ToText(text);
    std::string bytes = cmn::ToUtf8(text);
    bytes.push_back('\0');
    return _Write(bytes);
}

bool JsonPeer::SendRaw(const std::string& bytes) {
    return _Write(bytes);
}

bool JsonPeer::SendFinal(const JSON::Value& value) {
    // The result tells only about the sending; the connection is closed even when that failed.
    const bool sent = SendValue(value);
    Close();
    return sent;
}

void JsonPeer::Close() {
    _EndConnection();
}

void JsonPeer::SetIdleSend(uint32_t ms) {
    std::lock_guard lock(_mutex);
    _idleMs = ms;
}

void JsonPeer::SetReading(bool reading) {
    {
        std::lock_guard lock(_mutex);
        _reading = reading;
    }
    // The poll list was built with the old flag, so the wait is cut short to have it built again.
    _wake.Signal();
}

std::vector<JsonPeer::Frame> JsonPeer::Frames() {
    std::lock_guard lock(_mutex);
    return _frames;
}

std::vector<JsonPeer::Frame> JsonPeer::FramesNamed(const std::wstring& name) {
    std::vector<Frame> named;
    for (Frame& frame : Frames())
        if (frame.Name() == name)
            named.push_back(std::move(frame));
    return named;
}

bool JsonPeer::WaitFrame(const std::function<bool(const Frame&)>& pred, Frame* out,
                         std::chrono::milliseconds deadline) {
    // pred runs with _mutex held, so it must not call methods of the peer that lock it. The scan
    // starts at the oldest frame, so an earlier match wins over a newer one.
    std::unique_lock lock(_mutex);
    const Frame* found = nullptr;
    const bool seen = _cv.wait_for(lock, deadline, [&] {
        for (const Frame& frame : _frames)
            if (pred(frame)) {
                found = &frame;
                return true;
            }
        return false;
    });
    if (seen && out)
        *out = *found;
    return seen;
}

bool JsonPeer::WaitFrameNamed(const std::wstring& name, Frame* out, std::chrono::milliseconds deadline) {
    return WaitFrame([&](const Frame& frame) { return frame.Name() == name; }, out, deadline);
}

void JsonPeer::SetOnFrame(std::function<void(JsonPeer&, const Frame&)> onFrame) {
    // _ReadAvailable copies the callback once per round, so frames already being handed out still
    // go to the earlier one.
    std::lock_guard lock(_mutex);
    _onFrame = std::move(onFrame);
}

void PrintTo(const JsonPeer::Frame& frame, std::ostream* os) {
    *os << "frame#" << frame.connection << " '" << frame.bytes << "'";
}

} // namespace nettest
