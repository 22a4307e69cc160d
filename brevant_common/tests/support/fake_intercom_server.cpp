/*
 * Keeps one JsonPeer listener per address, sends numbered messages through them and merges the
 * frames they receive into one list ordered by time. Start fills the empty slots of _peers using
 * the addresses in _bound, and Shutdown empties them after moving their frames to _earlier, so the
 * record outlasts a restart. A null slot therefore means that the network is not listening. The
 * senders share one message counter, while _mutex guards the slots, the settings and the counter.
 */
#include "support/fake_intercom_server.h"

#include "support/net_test_support.h"

#include <algorithm>
#include <utility>

namespace brvtest {

FakeIntercomServer::FakeIntercomServer(std::wstring name, std::vector<std::wstring> addresses,
                                       uint32_t idleMs)
    : _name(std::move(name)), _addresses(std::move(addresses)), _idleMs(idleMs) {
    for (const std::wstring& address : _addresses) {
        Network::SockAddr at;
        // Port 0 leaves the choice to the system; Start then replaces this entry with the address
        // it really got.
        at.Set(address.c_str(), 0);
        _bound.push_back(at);
    }
    _peers.resize(_addresses.size());
}

FakeIntercomServer::~FakeIntercomServer() {
    Shutdown();
}

bool FakeIntercomServer::Start() {
    std::lock_guard lock(_mutex);
    for (size_t i = 0; i < _peers.size(); ++i) {
        // A slot that still has a peer is kept, so Start can complete what StartOnOnePort began,
        // or an earlier Start that failed halfway.
        if (_peers[i])
            continue;
        _peers[i] = nettest::JsonPeer::Listen(_bound[i]);
        if (!_peers[i])
            return false;
        // Keeping the real port here makes a Start after Shutdown listen where clients already
        // expect the server.
        _bound[i] = _peers[i]->Address();
        _Configure(*_peers[i], i);
    }
    return true;
}

bool FakeIntercomServer::StartOnOnePort() {
    // The port the system picks for the first address may be taken on another one. If network 0
    // gets 40001 and network 1 cannot listen on 40001, everything is shut down and the next try
    // asks for a new port.
    for (int attempt = 0; attempt < 20; ++attempt) {
        {
            // The lock needs its own scope because Start and Shutdown below take the same mutex,
            // which is not recursive.
            std::lock_guard lock(_mutex);
            for (Network::SockAddr& at : _bound)
                at.SetPort(0);
            if (_peers.empty() || !(_peers[0] = nettest::JsonPeer::Listen(_bound[0])))
                return false;
            _Configure(*_peers[0], 0);
            for (Network::SockAddr& at : _bound)
                at.SetPort(_peers[0]->Address().GetPort());
        }
        if (Start())
            return true;
        Shutdown();
        std::lock_guard lock(_mutex);
        // Drops frames recorded during the failed try, which would otherwise appear in Frames.
        _earlier.clear();
    }
    return false;
}

// Called with _mutex held, as it reads the settings that SetIdleSend, SetReading and SetOnFrame
// change. The handler is copied into the peer's callback, so the link's thread can call it without
// the lock, and a later SetOnFrame leaves this listener as it is.
void FakeIntercomServer::_Configure(nettest::JsonPeer& peer, size_t network) {
    peer.SetIdleSend(_idleMs);
    peer.SetReading(_reading);
    if (_onFrame)
        peer.SetOnFrame(
            [onFrame = _onFrame, network](nettest::JsonPeer&, const nettest::JsonPeer::Frame& frame) {
                onFrame(network, frame);
            });
}

void FakeIntercomServer::Shutdown() {
    // The peers are moved here under the lock but destroyed after it is released, so a frame
    // handler still running can call server methods that lock _mutex.
    std::vector<std::unique_ptr<nettest::JsonPeer>> peers;
    {
        std::lock_guard lock(_mutex);
        for (size_t i = 0; i < _peers.size(); ++i) {
            if (!_peers[i])
                continue;
            for (auto& frame : _peers[i]->Frames())
                _earlier.push_back({i, std::move(frame)});
            peers.push_back(std::move(_peers[i]));
        }
    }
    peers.clear(); // closes the listeners and the links
}

// Gives null both for an index out of range and for a network that is not listening, so callers
// handle the two alike.
nettest::JsonPeer* FakeIntercomServer::_Peer(size_t network) {
    std::lock_guard lock(_mutex);
    return network < _peers.size() ? _peers[network].get() : nullptr;
}

bool FakeIntercomServer::IsListening(size_t network) {
    return _Peer(network) != nullptr;
}

// The port is 0 until a Start has bound the network, and the last one stays known after Shutdown.
Network::SockAddr FakeIntercomServer::Address(size_t network) const {
    return network < _bound.size() ? _bound[network] : Network::SockAddr();
}

uint32_t FakeIntercomServer::Port(size_t network) const {
    return static_cast<uint32_t>(Address(network).GetPort());
}

std::wstring FakeIntercomServer::AddressText(size_t network) const {
    return network < _addresses.size() ? _addresses[network] : std::wstring();
}

bool FakeIntercomServer::IsConnected(size_t network) {
    nettest::JsonPeer* peer = _Peer(network);
    return peer && peer->IsConnected();
}

bool FakeIntercomServer::WaitConnected(size_t network, std::chrono::milliseconds deadline) {
    // Looks the peer up again on each poll, so the wait also covers a listener that is started
    // meanwhile.
    return nettest::WaitUntil([&] { return IsConnected(network); }, deadline);
}

size_t FakeIntercomServer::ConnectionCount(size_t network) {
    nettest::JsonPeer* peer = _Peer(network);
    return peer ? peer->ConnectionCount() : 0;
}

// The peer is looked up once: without a listener this returns false immediately instead of
// waiting.
bool FakeIntercomServer::WaitConnections(size_t network, size_t count, std::chrono::milliseconds deadline) {
    nettest::JsonPeer* peer = _Peer(network);
    return peer && peer->WaitConnections(count, deadline);
}

bool FakeIntercomServer::WaitEnded(size_t network, size_t count, std::chrono::milliseconds deadline) {
    nettest::JsonPeer* peer = _Peer(network);
    return peer && peer->WaitEnded(count, deadline);
}

uint32_t FakeIntercomServer::NextMsgId() {
    std::lock_guard lock(_mutex);
    return _nextMsgId;
}

void FakeIntercomServer::RestartNumbering() {
    std::lock_guard lock(_mutex);
    _nextMsgId = 1;
}

// A number is used up even when no link takes the message, so the receiver may see a gap.
uint32_t FakeIntercomServer::_TakeMsgId() {
    std::lock_guard lock(_mutex);
    return _nextMsgId++;
}

JSON::Value FakeIntercomServer::_ValueOf(const Network::JsonMsg& message, uint32_t msgId) {
    JSON::Value value;
    ErrInfo err = message.Serialize(value);
    err.SetChecked();
    // Set after Serialize, so this number replaces any msg_id the message wrote itself.
    value.Item(L"msg_id").SetUInt(msgId);
    return value;
}

uint32_t FakeIntercomServer::Send(const Network::JsonMsg& message) {
    const uint32_t msgId = _TakeMsgId();
    const JSON::Value value = _ValueOf(message, msgId);
    bool sent = false;
    // SendValue stands before "|| sent" so that every connected link is tried; the other way
    // round, the first success would skip the remaining links.
    for (size_t i = 0; i < Networks(); ++i)
        if (nettest::JsonPeer* peer = _Peer(i); peer && peer->IsConnected())
            sent = peer->SendValue(value) || sent;
    return sent ? msgId : 0;
}

uint32_t FakeIntercomServer::SendMessage(const std::wstring& name, const JSON::Value& fields) {
    const uint32_t msgId = _TakeMsgId();
    bool sent = false;
    for (size_t i = 0; i < Networks(); ++i)
        sent = SendOn(i, name, msgId, fields) || sent;
    // 0 can mean "not sent" because the numbering begins at 1.
    return sent ? msgId : 0;
}

bool FakeIntercomServer::SendOn(size_t network, const std::wstring& name, uint32_t msgId,
                                const JSON::Value& fields) {
    nettest::JsonPeer* peer = _Peer(network);
    return peer && peer->IsConnected() && peer->SendMessage(name, msgId, fields);
}

bool FakeIntercomServer::SendOn(size_t network, const Network::JsonMsg& message, uint32_t msgId) {
    nettest::JsonPeer* peer = _Peer(network);
    return peer && peer->SendValue(_ValueOf(message, msgId));
}

void FakeIntercomServer::SetIdleSend(uint32_t ms) {
    std::lock_guard lock(_mutex);
    // Stored for listeners made later, then applied to those already running.
    _idleMs = ms;
    for (auto& peer : _peers)
        if (peer)
            peer->SetIdleSend(ms);
}

void FakeIntercomServer::SetReading(bool reading) {
    std::lock_guard lock(_mutex);
    _reading = reading;
    for (auto& peer : _peers)
        if (peer)
            peer->SetReading(reading);
}

bool FakeIntercomServer::SendRaw(size_t network, const std::string& bytes) {
    nettest::JsonPeer* peer = _Peer(network);
    return peer && peer->SendRaw(bytes);
}

bool FakeIntercomServer::SendFinal(size_t network, const std::wstring& name) {
    nettest::JsonPeer* peer = _Peer(network);
    // Checked before a msg_id is taken, so a call for a network without a listener leaves the
    // numbering alone.
    if (!peer)
        return false;
    JSON::Value value;
    value.Item(L"msg").SetString(name);
    value.Item(L"msg_id").SetUInt(_TakeMsgId());
    return peer->SendFinal(value);
}

void FakeIntercomServer::CloseLinks() {
    for (size_t i = 0; i < Networks(); ++i)
        if (nettest::JsonPeer* peer = _Peer(i))
            peer->Close();
}

void FakeIntercomServer::SetOnFrame(FrameHandler onFrame) {
    std::lock_guard lock(_mutex);
    _onFrame = std::move(onFrame);
}

std::vector<FakeIntercomServer::Frame> FakeIntercomServer::Frames() {
    std::vector<Frame> frames;
    std::lock_guard lock(_mutex);
    frames = _earlier;
    for (size_t i = 0; i < _peers.size(); ++i)
        if (_peers[i])
            for (auto& frame : _peers[i]->Frames())
                frames.push_back({i, std::move(frame)});
    // Frames were gathered network by network, so they are put in order of time: 5 and 9 from
    // network 0 and 7 from network 1 become 5, 7, 9. Equal times keep the order in which they were
    // gathered.
    std::stable_sort(frames.begin(), frames.end(),
                     [](const Frame& a, const Frame& b) { return a.frame.at < b.frame.at; });
    return frames;
}

std::vector<FakeIntercomServer::Frame> FakeIntercomServer::FramesNamed(const std::wstring& name) {
    std::vector<Frame> named;
    for (Frame& frame : Frames())
        if (frame.frame.Name() == name)
            named.push_back(std::move(frame));
    return named;
}

bool FakeIntercomServer::WaitFrameNamed(const std::wstring& name, size_t count,
                                        std::chrono::milliseconds deadline) {
    // Counts all recorded frames of that name, including those from before the call, so waiting
    // for a second one needs a count of 2.
    return nettest::WaitUntil([&] { return FramesNamed(name).size() >= count; }, deadline);
}

} // namespace brvtest
