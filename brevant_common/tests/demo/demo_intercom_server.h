#pragma once

#include "cmn/mutex.h"
#include "cmn/thread_annotations.h"
#include "intercom/intercom_records.h"
#include "support/fake_intercom_server.h"
#include "support/rtp_reflector.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace brvdemo {

// Servers A (active) and B on loopback, each on two networks at one port the system picks, that play an
// intercom platform for the desktop client: A answers every login with "connect" (its voice port, the
// sampling rate, A active, enabled), answers a list request with the conversation list, and turns the
// operator's talk and listen requests into list updates; B only keeps its links. A's voice endpoint
// sends every RTP datagram back to the client's receiving address. Frames are handled on the links'
// threads; the other calls may come from any thread.
class DemoIntercomServer {
public:
    static constexpr uint32_t kSamplingRate = 16000;
    static constexpr size_t kServerA = 0;
    static constexpr size_t kServerB = 1;
    using Lines = std::function<void(const std::wstring& line)>;

    explicit DemoIntercomServer(std::vector<BrevantCommon::ConversationInfo> conversations);
    ~DemoIntercomServer();
    DemoIntercomServer(const DemoIntercomServer&) = delete;
    DemoIntercomServer& operator=(const DemoIntercomServer&) = delete;

    // Set before Start: receives one line for each thing the servers do.
    void SetOnLine(Lines onLine) { _onLine = std::move(onLine); }
    // Listens and opens the voice endpoint; false when an address cannot be bound.
    bool Start();
    // Closes every link and the voice endpoint.
    void Stop();

    brvtest::FakeIntercomServer& Server(size_t index) { return index == kServerA ? _serverA : _serverB; }
    uint16_t VoicePort() const;
    mediatest::RtpReflector* Voice() { return _voice.get(); }
    std::vector<BrevantCommon::ConversationInfo> Conversations() EXCLUDES(_mutex);

private:
    void _OnFrameA(size_t network, const nettest::JsonPeer::Frame& frame) EXCLUDES(_mutex);
    void _OnFrameB(size_t network, const nettest::JsonPeer::Frame& frame);
    bool _FirstTime(uint32_t msgId) REQUIRES(_mutex);
    void _AnswerLogin(size_t network, const JSON::Value& value) REQUIRES(_mutex);
    void _SendList(const JSON::Value& value) REQUIRES(_mutex);
    void _Apply(const JSON::Value& value) REQUIRES(_mutex);
    void _Line(const std::wstring& line) const;

    const std::vector<std::wstring> _voiceHosts;
    brvtest::FakeIntercomServer _serverA;
    brvtest::FakeIntercomServer _serverB;
    std::unique_ptr<mediatest::RtpReflector> _voice;
    Lines _onLine;

    // Held while a frame is handled and its answer sent, so that answers go out in the order of the
    // requests.
    cmn::Mutex _mutex;
    std::vector<BrevantCommon::ConversationInfo> _conversations GUARDED_BY(_mutex);
    std::deque<uint32_t> _handled GUARDED_BY(_mutex); // msg_ids of recent requests, one per copy sent
};

} // namespace brvdemo
