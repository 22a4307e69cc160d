#pragma once

#include "json/value.h"
#include "net/sock_addr.h"
#include "platform/socket_poll.h"
#include "support/net_test_support.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace nettest {

// The far end of a JSON/TCP link for tests, on loopback: frames are UTF-8 JSON texts each ended by one
// 0x00 byte. A listening peer serves one connection at a time and accepts the next once the current one
// has ended; a connecting peer has one connection. Its own thread reads, records every frame with its
// arrival time, calls onFrame and sends "idle" when told to. The Send calls may come from any thread,
// onFrame included.
class JsonPeer {
public:
    struct Frame {
        std::string bytes; // without the ending 0x00
        JSON::Value value; // Undefined when the bytes are not one JSON value
        std::chrono::steady_clock::time_point at;
        size_t connection = 0; // 1 for the first connection of the peer

        std::wstring Name() const { return value.GetString(L"msg", L""); }
        uint32_t MsgId() const { return value.GetUInt(L"msg_id", 0); }
        uint32_t AckMsgId() const { return value.GetUInt(L"ack_msg_id", 0); }
        bool IsRequest() const { return value.GetInt(L"req", 0) == 1; }
    };

    // Null when the socket cannot be made (listening) or the connect fails.
    static std::unique_ptr<JsonPeer> Listen(const Network::SockAddr& at = Loopback());
    static std::unique_ptr<JsonPeer> Connect(const Network::SockAddr& to);
    ~JsonPeer();
    JsonPeer(const JsonPeer&) = delete;
    JsonPeer& operator=(const JsonPeer&) = delete;

    // The listening address with its port (unset for a connecting peer).
    Network::SockAddr Address() const { return _address; }
    bool IsConnected();
    // Connections made so far, current one included.
    size_t ConnectionCount();
    // Connections that ended (closed by the other side or by the peer).
    size_t EndedCount();
    bool WaitConnections(size_t count, std::chrono::milliseconds deadline = kDeadline);
    bool WaitEnded(size_t count, std::chrono::milliseconds deadline = kDeadline);

    // {"msg": name, "msg_id": msgId} with the members of fields (an object or Undefined) added; with
    // request, "req": 1. False without a connection or when the bytes cannot be written.
    bool SendMessage(const std::wstring& name, uint32_t msgId, const JSON::Value& fields = JSON::Value(),
                     bool request = false);
    // "ok" or "error" answering ackMsgId.
    bool SendOk(uint32_t msgId, uint32_t ackMsgId);
    bool SendError(uint32_t msgId, uint32_t ackMsgId, const std::wstring& text, uint32_t code = 0);
    // One frame of the value's text.
    bool SendValue(const JSON::Value& value);
    // The bytes as they are: parts of frames, several frames, no frame at all.
    bool SendRaw(const std::string& bytes);
    // Sends the value's frame, then closes the connection.
    bool SendFinal(const JSON::Value& value);
    // Ends the current connection; a listening peer goes on accepting.
    void Close();

    // Sends "idle" whenever the peer has sent nothing for ms; 0 stops it (the initial state).
    void SetIdleSend(uint32_t ms);
    // While stopped, nothing is read: bytes stay in the system buffers and an end is not noticed.
    void SetReading(bool reading);

    std::vector<Frame> Frames();
    std::vector<Frame> FramesNamed(const std::wstring& name);
    // Waits for a frame that pred accepts (looking at those recorded so far too); fills out when given.
    bool WaitFrame(const std::function<bool(const Frame&)>& pred, Frame* out = nullptr,
                   std::chrono::milliseconds deadline = kDeadline);
    bool WaitFrameNamed(const std::wstring& name, Frame* out = nullptr,
                        std::chrono::milliseconds deadline = kDeadline);

    // Called on the peer's thread for every frame, after it has been recorded.
    void SetOnFrame(std::function<void(JsonPeer&, const Frame&)> onFrame);

private:
    JsonPeer() = default;
    void _Start();
    void _Run();
    void _AcceptOne();
    void _ReadAvailable();
    void _TakeFrames(std::vector<Frame>& ready);
    void _EndConnection();
    void _SendIdleIfDue();
    bool _Write(const std::string& bytes);

    os::PollEvent _wake;
    RawSocket _listener;
    Network::SockAddr _address;
    std::mutex _mutex; // everything below
    std::condition_variable _cv;
    RawSocket _connection;
    size_t _connections = 0;
    size_t _ended = 0;
    std::string _pending;
    std::vector<Frame> _frames;
    std::function<void(JsonPeer&, const Frame&)> _onFrame;
    uint32_t _idleMs = 0;
    bool _reading = true;
    std::chrono::steady_clock::time_point _lastSent;
    uint32_t _nextIdleId = 1000000;
    std::mutex _writeMutex; // one frame at a time on the wire
    std::atomic<bool> _stop{false};
    std::thread _thread;
};

void PrintTo(const JsonPeer::Frame& frame, std::ostream* os);

} // namespace nettest
