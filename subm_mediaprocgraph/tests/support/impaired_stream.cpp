/*
 * Plays one stream from a sender through two relays to a receiver on virtual time and reports how
 * the playout fared. Run steps from event to event, taking whichever of the next send and the next
 * pull comes first. After each step it has the relays release what is due and waits in real time
 * until the receiver has handled it, which keeps the receiver's work in step with the virtual
 * clock. Setup has to come first, since the relays learn their targets from the receiver's bound
 * sockets. The buffer's callbacks feed atomic counters, which are copied into the report at the
 * end.
 */
#include "support/impaired_stream.h"

#include "env/environment.h"
#include "log/debug_log.h"
#include "net/i_net_manager.h"
#include "rtp/rtp_audio_sender.h"
#include "rtp/rtp_stretch_receiver.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cwchar>
#include <memory>
#include <string>
#include <thread>

namespace mediatest {
namespace {

using namespace Network;

constexpr uint8_t kMono48k = 110;
constexpr uint32_t kQueueSlots = 2; // as the transceiver sets up its receiver
constexpr int64_t kUsPerMs = 1000;
constexpr int64_t kPullOffsetUs = kUsPerMs / 2; // pulls fall between sends
constexpr int64_t kFixedWallClock = 1000000030;
constexpr auto kDeliveryDeadline = std::chrono::seconds(10);
constexpr double kPi = 3.14159265358979323846;
constexpr double kToneHz = 330.0;
constexpr double kOvertoneHz = 990.0;
constexpr float kToneAmplitude = 0.4f;
constexpr float kOvertoneAmplitude = 0.1f;
// 11520 samples, and the pause below is 7680. Multiplying before dividing keeps the integer result
// exact.
constexpr uint64_t kBurstSamples = kStreamRate * 240 / 1000;
constexpr uint64_t kPauseSamples = kStreamRate * 160 / 1000;
// Lies between the impulse's 0.95 and the 0.5 that Tone cannot exceed, so a tone is not taken for
// the impulse.
constexpr float kImpulseFound = 0.9f;
constexpr const wchar_t* kStretchStream = L"StretchBuffer";

// The number after key in line; 0 when absent.
uint64_t NumberAfter(const std::wstring& line, const std::wstring& key) {
    // Takes the first place where key occurs. Parsing stops at the first character that is not a
    // digit, so "len=48 at" gives 48 for the key "len=".
    const size_t at = line.find(key);
    return at == std::wstring::npos ? 0 : std::wcstoull(line.c_str() + at + key.size(), nullptr, 10);
}

// The statistics stream on while the receiver is made, so that its stretch buffer logs what it does.
class StretchLogging {
public:
    StretchLogging() { _log->SetStreamEnabled(kStretchStream, true); }
    ~StretchLogging() { _log->SetStreamEnabled(kStretchStream, false); }

private:
    std::shared_ptr<IDebugLog> _log = GetEnvironment()->GetLog();
};

// The order of the members matters: the sender and the receiver are given a raw pointer to
// _manager, which is declared before them and so outlives them.
class Harness {
public:
    // The receiver gets a wall clock that stands still, so the time of day it is told is the same
    // in each run.
    explicit Harness(const StreamScenario& scenario)
        : _scenario(scenario), _relayA(scenario.networkA, L"127.0.0.2"),
          _relayB(scenario.networkB, L"127.0.0.3"), _manager(CreateNetManager(L"ImpairedStream", true)),
          _sender(L"ImpairedStream.Sender", _manager.get()),
          _receiver(L"ImpairedStream.Receiver", _manager.get(), [] { return kFixedWallClock; }) {}

    ~Harness() {
        // Closed here while the counters still exist: they are declared after the receiver, so
        // they are destroyed before it, and its callbacks write to them.
        _receiver.Close();
        _sender.Close();
    }

    PlayoutReport Run();

private:
    bool _Setup();
    void _Send(uint64_t packet, int64_t nowUs);
    bool _Deliver(int64_t nowUs);
    void _Pull();
    int64_t _Level() { return _receiver.GetBuffersForTest().at(0)->GetLevel(); }
    float _Sample(uint64_t index) const;
    double _SentAtUs(uint64_t sample) const;
    void _FindImpulse();

    void _OnBufferLog(const std::wstring& line);

    const StreamScenario _scenario;
    // Declared ahead of _receiver because members are built in this order and destroyed in
    // reverse: the stream is on before the receiver is made and goes off after it is gone.
    StretchLogging _logging;
    ImpairmentRelay _relayA;
    ImpairmentRelay _relayB;
    std::unique_ptr<INetManager> _manager;
    RtpAudioSender _sender;
    RtpStretchReceiver _receiver;
    double _sendPeriodUs = kUsPerMs;
    uint64_t _forwarded = 0;
    bool _playing = false;
    std::atomic<uint64_t> _underflows = 0; // counted under the buffer's lock on either thread
    std::atomic<uint64_t> _overflows = 0;
    std::atomic<uint64_t> _stops = 0;
    std::atomic<uint64_t> _inserted = 0;
    std::atomic<uint64_t> _deleted = 0;
    PlayoutReport _report;
};

bool Harness::_Setup() {
    // A faster sender has a shorter period: 100 ppm gives about 999.9 us, which puts it one packet
    // ahead after some 10 seconds.
    _sendPeriodUs = kUsPerMs / (1.0 + _scenario.driftPpm * 1e-6);
    RtpStretchReceiverParams receive;
    receive.listenA = nettest::Loopback(0);
    receive.listenB = nettest::Loopback(0);
    // The relay passes datagrams on from its outbound socket, so the receiver is given that
    // address and not the sender's.
    receive.destA = _relayA.OutboundAddr();
    receive.destB = _relayB.OutboundAddr();
    receive.payloadType = kMono48k;
    receive.delay = _scenario.delay;
    receive.delayMax = _scenario.delayMax;
    receive.queueSize = kQueueSlots;
    receive.stretchOnPull = _scenario.stretchOnPull;
    if (!_receiver.Init(receive).IsOk())
        return false;
    // Must follow Init: the receiver was asked to listen on port 0, so its real ports are known
    // only once its sockets are bound.
    _relayA.SetTarget(nettest::LocalAddrOf(_receiver.GetSocketForTest(0)));
    _relayB.SetTarget(nettest::LocalAddrOf(_receiver.GetSocketForTest(1)));
    _receiver.GetBuffersForTest().at(0)->SetLogCallback(
        [this](const std::wstring& line) { _OnBufferLog(line); });
    _receiver.GetBuffersForTest().at(0)->SetEventCallback([this](int event) {
        if (event == dsp::StretchUnderflow)
            ++_underflows;
        if (event == dsp::StretchOverflow)
            ++_overflows;
    });
    _receiver.SetEventCallback([this](RtpStretchBufEvent event) {
        if (event == RtpStretchBufEvent::Stopped)
            ++_stops;
    });
    RtpAudioSenderParams send;
    send.destA = _relayA.InboundAddr();
    send.destB = _relayB.InboundAddr();
    send.payloadType = kMono48k;
    send.samplesPerPacket = static_cast<int32_t>(kPacketFrames);
    return _sender.Init(send).IsOk();
}

// Counts the samples of each correction the buffer reports (on either thread, under its lock).
void Harness::_OnBufferLog(const std::wstring& line) {
    // A line without "delete" goes to the insertions, an Error line too.
    const bool toDelete = line.find(L"delete") != std::wstring::npos;
    std::atomic<uint64_t>& total = toDelete ? _deleted : _inserted;
    if (line.find(L"Found ") != std::wstring::npos || line.find(L"picking one") != std::wstring::npos)
        total += NumberAfter(line, L"len=");
    // A correction that fell short is taken back in part: requested=48 with got=40 removes 8 from
    // the total counted earlier.
    if (line.find(L"Error ") != std::wstring::npos)
        total -= NumberAfter(line, L"requested=") - NumberAfter(line, L"got=");
}

float Harness::_Sample(uint64_t index) const {
    // The impulse replaces the signal's sample and is not added to it, so its height is kImpulse
    // whatever the signal is.
    if (_scenario.impulseAt != 0 && index == _scenario.impulseAt)
        return kImpulse;
    return _scenario.signal ? _scenario.signal(index) : 0.0f;
}

void Harness::_Send(uint64_t packet, int64_t nowUs) {
    std::array<float, kPacketFrames> samples{};
    // The sample index runs on across packets: packet 3 holds samples 144 to 191.
    for (unsigned i = 0; i < kPacketFrames; ++i)
        samples[i] = _Sample(packet * kPacketFrames + i);
    const float* channels[] = {samples.data()};
    _sender.Send(channels, static_cast<int>(kPacketFrames));
    // Each Take reads one datagram, so one call per relay has to follow each Send. A skipped call
    // would leave a datagram behind to be stamped with a later packet's time.
    _relayA.Take(nowUs);
    _relayB.Take(nowUs);
}

bool Harness::_Deliver(int64_t nowUs) {
    // A running total over the whole run, to match the receiver's own count. Duplicates are in it,
    // dropped datagrams are not.
    _forwarded += _relayA.Release(nowUs) + _relayB.Release(nowUs);
    // Measured in real time, unlike nowUs, so that a datagram that never arrives ends the run
    // instead of hanging it.
    const auto deadline = std::chrono::steady_clock::now() + kDeliveryDeadline;
    while (_receiver.GetHandledCountForTest() < _forwarded) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::yield();
    }
    return true;
}

void Harness::_Pull() {
    std::array<float, kPacketFrames> out{};
    float* channels[] = {out.data()};
    const int64_t before = _Level();
    _receiver.Read(channels, kPacketFrames);
    const int64_t after = _Level();
    // Appended for each pull, even before playing begins, so that an index into output is also a
    // playout time. _FindImpulse relies on this.
    _report.output.insert(_report.output.end(), out.begin(), out.end());
    _report.levels.push_back(after);
    // Set by the first pull that finds samples waiting and never cleared: the silence at the start
    // stays out of the minimum, while a later dry pull counts.
    _playing = _playing || before > 0;
    if (!_playing)
        return;
    // -1 means no level yet. Without the test, std::min would keep the -1 for good; the maximum
    // needs no such test.
    _report.levelMin = _report.levelMin < 0 ? after : std::min(_report.levelMin, after);
    _report.levelMax = std::max(_report.levelMax, after);
}

double Harness::_SentAtUs(uint64_t sample) const {
    // Spreads a packet's samples over its period: without drift, sample 504 gives 10500 us, though
    // its packet left at 10000. _FindImpulse does the same within a pull, so the place inside a
    // packet does not distort the latency.
    return static_cast<double>(sample) * _sendPeriodUs / kPacketFrames;
}

void Harness::_FindImpulse() {
    if (_scenario.impulseAt == 0)
        return;
    const auto found =
        std::find_if(_report.output.begin(), _report.output.end(), [](float v) { return v > kImpulseFound; });
    if (found == _report.output.end())
        return;
    const auto played = static_cast<uint64_t>(found - _report.output.begin());
    // The integer division gives the pull, the remainder the place within it. An impulse sent as
    // sample 480 and found at 768 was played in pull 16, at 16500 us; it was sent at 10000, so the
    // latency is 6.5 ms.
    const double playedAtUs = static_cast<double>(played / kPacketFrames * kUsPerMs + kPullOffsetUs) +
                              static_cast<double>(played % kPacketFrames) * kUsPerMs / kPacketFrames;
    _report.latencyMs = (playedAtUs - _SentAtUs(_scenario.impulseAt)) / kUsPerMs;
}

PlayoutReport Harness::Run() {
    if (!_Setup())
        return _report;
    const auto pulls = static_cast<uint64_t>(_scenario.durationMs);
    uint64_t packet = 0;
    for (uint64_t pull = 0; pull < pulls;) {
        // Computed from the packet number and not by adding up periods, so rounding to whole
        // microseconds does not accumulate.
        const auto sendAt = static_cast<int64_t>(std::llround(static_cast<double>(packet) * _sendPeriodUs));
        const int64_t pullAt = static_cast<int64_t>(pull) * kUsPerMs + kPullOffsetUs;
        // Without drift, sends fall at 0, 1000, 2000 and pulls at 500, 1500, so they alternate. On
        // a tie the send goes first.
        const bool sendFirst = sendAt <= pullAt;
        if (sendFirst)
            _Send(packet++, sendAt);
        // Comes before the pull, so that a datagram delayed to 1300 us is in the buffer for the
        // pull at 1500. On a timeout the report goes back with completed still false and the
        // counters unset.
        if (!_Deliver(sendFirst ? sendAt : pullAt))
            return _report;
        if (!sendFirst) {
            _Pull();
            ++pull;
        }
    }
    _report.completed = true;
    _report.underruns = _underflows;
    _report.overflows = _overflows;
    _report.streamStops = _stops;
    _report.inserted = _inserted;
    _report.deleted = _deleted;
    _report.dropped = _relayA.Dropped() + _relayB.Dropped();
    _report.concealed = _receiver.GetLostCountForTest();
    // Needs the complete output, so it runs after the loop.
    _FindImpulse();
    return _report;
}

} // namespace

PlayoutReport RunStream(const StreamScenario& scenario) {
    Harness harness(scenario);
    return harness.Run();
}

float Tone(uint64_t sample) {
    // Time is kept in double, so the phase stays accurate at high sample indices.
    const double t = static_cast<double>(sample) / kStreamRate;
    return static_cast<float>(kToneAmplitude * std::sin(2 * kPi * kToneHz * t) +
                              kOvertoneAmplitude * std::sin(2 * kPi * kOvertoneHz * t));
}

float SpeechLike(uint64_t sample) {
    // The cycle is 19200 samples: sample 12000 falls in the pause, sample 20000 is 800 into the
    // second burst. Each burst starts at phase zero, since a cycle holds 132 whole periods of 330
    // Hz and 396 of 990 Hz.
    const uint64_t phase = sample % (kBurstSamples + kPauseSamples);
    if (phase >= kBurstSamples)
        return 0.0f;
    return Tone(sample);
}

} // namespace mediatest
