/*
 * Receives voice datagrams on up to two sockets and keeps one stretch buffer per channel filled
 * from them. OnReceive checks a datagram and pushes it into the reorder queue, which calls
 * _OnQueueOutput from inside that push; there the packet, or silence for a lost one, is decoded
 * channel by channel into the buffers that Read pulls from. Init sets up queue and buffers before
 * it opens the sockets, because datagrams may arrive as soon as one is open. Overflow and changes
 * of the stream state go out through the event callback.
 */
#include "rtp/rtp_stretch_receiver.h"

#include "cmn/dcheck.h"
#include "env/environment.h"
#include "log/debug_log.h"
#include "net/i_net_manager.h"
#include "net/udp_sock_auto.h"
#include "os/ticks.h"
#include "rtp/rtp_packet.h"
#include "rtp/rtp_payload_type.h"
#include "text/format.h"

#include <algorithm>

namespace Network {
namespace {

constexpr int32_t kInitLogLevel = 2;
constexpr int32_t kStateLogLevel = 2;
constexpr int32_t kBufferLogLevel = 0;
constexpr int32_t kSuspectLogLevel = 0;
constexpr const wchar_t* kStatisticsStream = L"StretchBuffer";
constexpr int32_t kStatisticsLogLevel = 2;
constexpr uint32_t kStatisticsPeriodMinutes = 1;

constexpr uint64_t kControlWindowMs = 1000;
constexpr uint64_t kStageWindowMs = 1000;
constexpr uint64_t kReserveMs = 5;
constexpr float kMinPeriodMs = 0.5f;
constexpr float kMaxPeriodMs = 2.0f;
constexpr float kSilenceDb = -50.0f;
constexpr float kPeriodPeakDb = -20.0f;

bool StatisticsOn(IDebugLog* log) {
    return log && log->IsStreamEnabled(kStatisticsStream);
}

// Copies 12 bytes without a check, so the datagram has to be at least as long as the header;
// _Handle tests that first.
int PayloadTypeOf(const Packet& datagram) {
    RtpHeader header;
    std::copy(datagram.Data(), datagram.Data() + kRtpHeaderSize, header.bytes.begin());
    return header.GetPayloadType();
}

SockAddr HostOf(SockAddr address) {
    address.SetPort(0);
    return address;
}

} // namespace

bool RateLimitedCount::Add() {
    ++_count;
    // Asked on its own line so that the first event reaches the timer too; behind the || it would
    // be skipped.
    const bool newPeriod = _period.IsNewPeriod();
    return _count == 1 || newPeriod;
}

RtpStretchReceiver::RtpStretchReceiver(std::wstring name, INetManager* manager, cmn::WallClock clock)
    : _name(std::move(name)), _manager(manager), _queue(_name, clock), _log(GetEnvironment()->GetLog()),
      _statisticsOn(StatisticsOn(_log.get())), _foreign(clock), _empty(clock) {
    // Decided once, at construction: switching the log stream on later does not start statistics
    // for this receiver.
    if (_statisticsOn)
        _stats.emplace(_name, clock);
}

// ch-0 and ch-1 are socket indexes, not audio channels: _HandleMeasured picks the dur and freq
// entry by the socket a datagram came in on.
RtpStretchReceiver::Statistics::Statistics(const std::wstring& name, cmn::WallClock clock)
    : period(kStatisticsPeriodMinutes, std::move(clock)), dur{StepStatistics(L"STATISTICS: " + name +
                                                                             L".ch-0.Dur"),
                                                              StepStatistics(L"STATISTICS: " + name +
                                                                             L".ch-1.Dur")},
      freq{StepStatistics(L"STATISTICS: " + name + L".ch-0.Freq"),
           StepStatistics(L"STATISTICS: " + name + L".ch-1.Freq")} {}

// The sockets were opened with this object as their receiver, so they have to go before its
// members do.
RtpStretchReceiver::~RtpStretchReceiver() {
    Close();
}

ErrInfo RtpStretchReceiver::Init(const RtpStretchReceiverParams& params) {
    ErrInfo result = ERR_INFO("Network::RtpStretchReceiver::Init");
    // Makes Init repeatable: _MakeBuffers appends, so buffers left from an earlier call would
    // raise the channel count.
    Close();
    _params = params;
    _queue.Setup(_params.queueSize, _params.lateWindow);
    _queue.SetOutputCallback([this](const PacketPtr& packet) { _OnQueueOutput(packet); });
    _MakeBuffers();
    _OpenSocket(0, _params.listenA);
    _OpenSocket(1, _params.listenB);
    // Tests whether sockets were created, not whether they opened. One set listen address is
    // enough for success.
    if (!_sockets[0] && !_sockets[1]) {
        Close();
        return result.SetErrStr(L"Not a single socket is open");
    }
    return result;
}

void RtpStretchReceiver::_MakeBuffers() {
    const int type = _params.payloadType;
    // A type that is not an audio type has 0 channels and makes no buffers; _Handle and Read then
    // return at once.
    const unsigned channels = RtpChannelCount(type);
    dsp::StretchBufferConfig config;
    config.controlWindow = kControlWindowMs;
    config.stageWindow = kStageWindowMs;
    // Negative values are raised to 0 before the cast, which would otherwise make them huge. A
    // delay of 20 and a delayMax of 60 give capacity 80, minLevel 20 and maxLevel 60.
    config.capacity = static_cast<uint64_t>(std::max(0, _params.delay + _params.delayMax));
    config.minLevel = static_cast<uint64_t>(std::max(0, _params.delay));
    config.maxLevel = static_cast<uint64_t>(std::max(0, _params.delayMax));
    config.reserve = kReserveMs;
    config.minPeriod = kMinPeriodMs;
    config.maxPeriod = kMaxPeriodMs;
    config.silenceThresholdDb = kSilenceDb;
    config.periodPeakThresholdDb = kPeriodPeakDb;
    config.adaptOnPull = _params.stretchOnPull;
    for (unsigned i = 0; i < channels; ++i) {
        std::shared_ptr<dsp::StretchBuffer> buffer = dsp::CreateStretchBuffer(
            config, static_cast<unsigned>(RtpSampleRate(type)),
            Format(L"%ls.StretchBuf[%d]", _name, static_cast<int32_t>(i)), _statisticsOn);
        // The lambda captures a copy of the log pointer rather than this, so it does not depend on
        // the receiver's lifetime.
        buffer->SetLogCallback(
            [log = _log](const std::wstring& line) { LogAtLevel(log, kBufferLogLevel, line); });
        _buffers.push_back(std::move(buffer));
    }
}

void RtpStretchReceiver::_OpenSocket(size_t index, const SockAddr& address) {
    if (!address.IsSet())
        return;
    LogAtLevel(_log, kInitLogLevel,
               Format(L"%ls: Init: RTP input #%u at %ls, delay=%d, delay_max=%d", _name,
                      static_cast<uint32_t>(index), address.ToString(), _params.delay, _params.delayMax));
    _sockets[index] = _params.useAutoSocket ? std::shared_ptr<IUdpSock>(CreateUdpSockAuto(_manager))
                                            : _manager->CreateUdpSocket();
    // The socket is already stored in _sockets when Open runs, so _SocketIndexOf can recognise a
    // datagram that comes in at once.
    UdpSockParams open;
    open.recvAddr = address;
    open.receiver = this;
    // Not examined: a failure reports itself, and a self-reopening socket keeps trying.
    _sockets[index]->Open(open);
}

// Goes from the source inwards: first the sockets that deliver datagrams, then the queue and the
// buffers that OnReceive works on.
void RtpStretchReceiver::Close() {
    _DropSockets();
    _queue.ReleaseSlots();
    _buffers.clear();
    // The next successful Read reports Running again. Closing raises no event of its own.
    _streamOk = false;
}

void RtpStretchReceiver::_DropSockets() {
    for (std::shared_ptr<IUdpSock>& socket : _sockets) {
        if (socket)
            socket->Destroy();
        socket.reset();
    }
}

void RtpStretchReceiver::SetEventCallback(EventCallback callback) {
    cmn::LockGuard<cmn::Mutex> lock(_callbackMutex);
    _callback = std::move(callback);
}

// Copies the callback under the lock and calls it outside, so the callback may itself call
// SetEventCallback without a deadlock. The previous callback can still be running when
// SetEventCallback returns. Overflow comes on the thread that delivers datagrams, Running and
// Stopped on the one that calls Read.
void RtpStretchReceiver::_Notify(RtpStretchBufEvent event) {
    EventCallback callback;
    {
        cmn::LockGuard<cmn::Mutex> lock(_callbackMutex);
        callback = _callback;
    }
    if (callback)
        callback(event);
}

void RtpStretchReceiver::OnReceive(IUdpSock* socket, std::shared_ptr<Packet> datagram, SockAddr from) {
    if (!_stats) {
        _Handle(std::move(datagram), from);
    } else if (const std::optional<size_t> index = _SocketIndexOf(socket)) {
        _HandleMeasured(*index, std::move(datagram), from);
    }
    // Counts deliveries, including datagrams that were dropped.
    ++_handled;
}

// A datagram may be reported under the stored socket or under the one its GetUdpSock returns, so
// both are compared. The test of socket keeps a null pointer from matching a null result.
std::optional<size_t> RtpStretchReceiver::_SocketIndexOf(IUdpSock* socket) const {
    for (size_t i = 0; i < _sockets.size(); ++i)
        if (socket && _sockets[i] && (_sockets[i].get() == socket || _sockets[i]->GetUdpSock() == socket))
            return i;
    return std::nullopt;
}

void RtpStretchReceiver::_HandleMeasured(size_t socketIndex, std::shared_ptr<Packet> datagram,
                                         const SockAddr& from) {
    const int64_t t = os::NowMicroseconds();
    // The order of the calls sets what is measured: freq steps before its mark moves, which spans
    // the time between arrivals, while dur is marked here and steps after _Handle, which spans the
    // handling.
    _stats->freq[socketIndex].Step(t);
    _stats->freq[socketIndex].SetLast(t);
    _stats->dur[socketIndex].SetLast(t);
    _Handle(std::move(datagram), from);
    _stats->dur[socketIndex].Step(os::NowMicroseconds());
    _TrackLevels();
    if (_stats->period.IsNewPeriod())
        _ReportStatistics();
}

// Keeps one lowest and one highest level over all channels; a negative levelMin means that none
// has been seen yet.
void RtpStretchReceiver::_TrackLevels() {
    for (const std::shared_ptr<dsp::IStretchBuffer>& buffer : _buffers) {
        const int32_t level = static_cast<int32_t>(buffer->GetLevel());
        if (_stats->levelMin < 0 || level < _stats->levelMin)
            _stats->levelMin = level;
        if (level > _stats->levelMax)
            _stats->levelMax = level;
    }
}

void RtpStretchReceiver::_ReportStatistics() {
    LogAtLevel(_log, kStatisticsLogLevel,
               Format(L"STATISTICS: %ls: STAT: FifoElemsMin=%d FifoElemsMax=%d ", _name, _stats->levelMin,
                      _stats->levelMax));
    // Back to no level seen, so the next line covers its own period only.
    _stats->levelMin = -1;
    _stats->levelMax = -1;
    for (StepStatistics& statistics : _stats->dur)
        statistics.Report();
    for (StepStatistics& statistics : _stats->freq)
        statistics.Report();
}

void RtpStretchReceiver::_Handle(std::shared_ptr<Packet> datagram, const SockAddr& from) {
    if (!datagram || datagram->Size() < kRtpHeaderSize || _buffers.empty())
        return;
    if (PayloadTypeOf(*datagram) != _params.payloadType)
        return;
    const unsigned frames = RtpGetFrameCount(*datagram);
    // Just a header, or less than one whole frame after it. Passed on, it would use up a sequence
    // number and set the length of concealed packets to 0.
    if (frames == 0) {
        if (_empty.Add())
            LogAtLevel(_log, kSuspectLogLevel,
                       Format(L"%ls: datagram without samples dropped, %llu so far", _name, _empty.Count()));
        return;
    }
    if (!_IsFromServer(from) && _foreign.Add())
        LogAtLevel(_log, kSuspectLogLevel,
                   Format(L"%ls: datagram from %ls, not the server, %llu so far", _name, from.ToString(),
                          _foreign.Count()));
    // Losses can be output before the first real packet: with 0 expected and 4 slots, a first
    // datagram numbered 5 is preceded by five lost ones. They take their length from that
    // datagram.
    if (_concealFrames == 0)
        _concealFrames = frames;
    _queue.Push(datagram);
}

void RtpStretchReceiver::OnError(IUdpSock* socket, ErrInfo err) {
    (void)socket;
    (void)err; // reports itself when dropped
}

// Ports are cleared on both sides, so only the hosts have to match. With neither destination set
// there is nothing to compare with, and the result is true for any sender.
bool RtpStretchReceiver::_IsFromServer(const SockAddr& from) const {
    const SockAddr host = HostOf(from);
    bool anyServer = false;
    for (const SockAddr* server : {&_params.destA, &_params.destB}) {
        if (!server->IsSet())
            continue;
        anyServer = true;
        if (HostOf(*server) == host)
            return true;
    }
    return !anyServer;
}

// Reuses one zeroed packet, which decodes to 0.0 in either sample width, and builds a new one when
// the frame count to conceal has changed.
const PacketPtr& RtpStretchReceiver::_Silence() {
    if (!_silence || RtpGetFrameCount(*_silence) != _concealFrames) {
        RtpPacket packet;
        packet.Create(_params.payloadType, _concealFrames);
        _silence = packet.GetPacket();
    }
    return _silence;
}

void RtpStretchReceiver::_OnQueueOutput(const PacketPtr& output) {
    // A lost packet is given the length of the last real one, which keeps the timing of a stream
    // with a constant packet size.
    if (output)
        _concealFrames = RtpGetFrameCount(*output);
    const PacketPtr& packet = output ? output : _Silence();
    // With fewer channels in the packet than buffers, ReadChannel would leave _scratch as it was
    // and a buffer would get another channel's samples.
    if (!packet || RtpChannelCount(PayloadTypeOf(*packet)) != _buffers.size())
        return;
    const unsigned frames = RtpGetFrameCount(*packet);
    _scratch.resize(frames);
    for (size_t i = 0; i < _buffers.size(); ++i) {
        RtpPacket::ReadChannel(*packet, _scratch.data(), static_cast<unsigned>(i), 1);
        // A refused push raises one event for that channel, and the remaining channels still get
        // their samples.
        if (!_buffers[i]->Push(_scratch.data(), frames))
            _Notify(RtpStretchBufEvent::Overflow);
    }
}

void RtpStretchReceiver::Read(std::span<float* const> channels, size_t frames) {
    if (frames == 0 || _buffers.empty() || channels.empty())
        return;
    bool ok = true;
    // Output channels beyond the number of buffers are left untouched.
    const size_t n = std::min(_buffers.size(), channels.size());
    for (size_t i = 0; i < n; ++i)
        if (!_buffers[i]->Pull(channels[i], frames))
            ok = false;
    // Only a change is reported: reads that fail, fail, succeed, succeed and fail give Running at
    // the third and Stopped at the fifth. A stream that never ran raises no Stopped.
    if (ok == _streamOk)
        return;
    LogAtLevel(_log, kStateLogLevel, Format(ok ? L"%ls: Stream OK" : L"%ls: Stream ERROR", _name));
    _streamOk = ok;
    _Notify(ok ? RtpStretchBufEvent::Running : RtpStretchBufEvent::Stopped);
}

} // namespace Network
