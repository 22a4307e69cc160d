#pragma once

#include "json/value.h"
#include "net/json/json_msg.h"
#include "net/sock_addr.h"
#include "support/json_peer.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace brvtest {

// An intercom server for tests on loopback: server "A" or "B" listening on one address per network,
// one link per network at a time. Sends "idle" while it is quiet, sends one message on every link with
// one msg_id of its own numbering, records every frame it receives with its network and time, and can
// be told to misbehave. Any thread may call it.
class FakeIntercomServer {
public:
    struct Frame {
        size_t network = 0; // index of the listening address
        nettest::JsonPeer::Frame frame;
    };
    // Called on a link's own thread for every frame it receives, with no lock of the server held.
    using FrameHandler = std::function<void(size_t network, const nettest::JsonPeer::Frame& frame)>;

    // addresses: one per network, e.g. 127.0.1.1 and 127.0.2.1 for A; port 0: the system picks.
    FakeIntercomServer(std::wstring name, std::vector<std::wstring> addresses, uint32_t idleMs = 1000);
    ~FakeIntercomServer();

    const std::wstring& Name() const { return _name; }
    size_t Networks() const { return _addresses.size(); }
    // Listens (again, on the same ports once known); false when a listener cannot be made.
    bool Start();
    // The first Start, with one port for every network (a server has one JSON port); a few tries.
    bool StartOnOnePort();
    // Refuses connections from now on and closes the open links.
    void Shutdown();
    bool IsListening(size_t network);
    Network::SockAddr Address(size_t network) const;
    uint32_t Port(size_t network) const;
    std::wstring AddressText(size_t network) const;

    bool IsConnected(size_t network);
    bool WaitConnected(size_t network, std::chrono::milliseconds deadline = nettest::kDeadline);
    size_t ConnectionCount(size_t network);
    bool WaitConnections(size_t network, size_t count,
                         std::chrono::milliseconds deadline = nettest::kDeadline);
    bool WaitEnded(size_t network, size_t count, std::chrono::milliseconds deadline = nettest::kDeadline);

    // The next msg_id of its own numbering (1 at start), taken by each message sent.
    uint32_t NextMsgId();
    // Numbers its messages from 1 again, as a restarted server does.
    void RestartNumbering();
    // Sends the message on every connected link with one msg_id (its own numbering, not the message's);
    // returns the msg_id, 0 when no link took it.
    uint32_t Send(const Network::JsonMsg& message);
    // {"msg": name, "msg_id": ...} with fields on every connected link; returns the msg_id.
    uint32_t SendMessage(const std::wstring& name, const JSON::Value& fields = JSON::Value());
    // The same on one network only, with an explicit msg_id.
    bool SendOn(size_t network, const std::wstring& name, uint32_t msgId,
                const JSON::Value& fields = JSON::Value());
    bool SendOn(size_t network, const Network::JsonMsg& message, uint32_t msgId);

    // Failure scripts.
    void SetIdleSend(uint32_t ms);                            // 0: stops sending "idle"
    void SetReading(bool reading);                            // false: accepts and never reads
    bool SendRaw(size_t network, const std::string& bytes);   // bytes as they are, e.g. without NUL
    bool SendFinal(size_t network, const std::wstring& name); // one frame, then the link is closed
    void CloseLinks();                                        // closes the open links, goes on listening

    // Set before Start; applies to the listeners made from then on.
    void SetOnFrame(FrameHandler onFrame);

    std::vector<Frame> Frames();
    std::vector<Frame> FramesNamed(const std::wstring& name);
    bool WaitFrameNamed(const std::wstring& name, size_t count = 1,
                        std::chrono::milliseconds deadline = nettest::kDeadline);

private:
    nettest::JsonPeer* _Peer(size_t network);
    void _Configure(nettest::JsonPeer& peer, size_t network);
    uint32_t _TakeMsgId();
    static JSON::Value _ValueOf(const Network::JsonMsg& message, uint32_t msgId);

    const std::wstring _name;
    const std::vector<std::wstring> _addresses;
    std::mutex _mutex; // everything below
    std::vector<Network::SockAddr> _bound;
    std::vector<std::unique_ptr<nettest::JsonPeer>> _peers;
    std::vector<Frame> _earlier; // frames of the peers already shut down
    uint32_t _idleMs;
    bool _reading = true;
    uint32_t _nextMsgId = 1;
    FrameHandler _onFrame;
};

} // namespace brvtest
