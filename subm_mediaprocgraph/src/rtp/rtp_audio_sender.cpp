/*
 * Cuts planar float audio into RTP packets and sends each packet to up to two destinations. Init
 * opens the sockets and resets the counters; Send then passes its frames to _Packetize, which
 * fills a held packet and hands it to _SendHeld when it is full. A packet that is not full stays
 * held for the next Send, so call sizes and packet sizes need not match. Sequence and timestamp
 * advance once per packet, whatever the number of sockets.
 */
#include "rtp/rtp_audio_sender.h"

#include "env/environment.h"
#include "log/debug_log.h"
#include "net/i_net_manager.h"
#include "net/udp_sock_auto.h"
#include "os/ticks.h"
#include "text/format.h"

#include <algorithm>

namespace Network {
namespace {

constexpr int32_t kInitLogLevel = 2;
constexpr uint32_t kStatsPeriodMinutes = 1;
constexpr const wchar_t* kStatisticsStream = L"StretchBuffer";

bool StatisticsOn(IDebugLog* log) {
    return log && log->IsStreamEnabled(kStatisticsStream);
}

// Frames per datagram for a call of frames frames.
unsigned PacketFrames(const RtpAudioSenderParams& params, unsigned frames) {
    // With samplesPerPacket at 160, a call of 480 frames makes three packets if the payload type
    // allows 160; at zero or below, the call size is used instead. The type's limit caps both.
    const unsigned wanted =
        params.samplesPerPacket > 0 ? static_cast<unsigned>(params.samplesPerPacket) : frames;
    return std::min(RtpMaxFramesPerPacket(params.payloadType), wanted);
}

} // namespace

RtpAudioSender::Statistics::Statistics(const std::wstring& name)
    : period(kStatsPeriodMinutes), dur(L"STATISTICS: " + name + L".Dur"),
      freq(L"STATISTICS: " + name + L".Freq") {}

RtpAudioSender::RtpAudioSender(std::wstring name, INetManager* manager)
    : _name(std::move(name)), _manager(manager), _log(GetEnvironment()->GetLog()) {
    // Decided once: enabling the stream later does not start statistics for this object.
    if (StatisticsOn(_log.get()))
        _stats.emplace(_name);
}

RtpAudioSender::~RtpAudioSender() {
    _DropSockets();
}

ErrInfo RtpAudioSender::Init(const RtpAudioSenderParams& params) {
    ErrInfo result = ERR_INFO("Network::RtpAudioSender::Init");
    _params = params;
    _OpenSocket(0, _params.destA);
    _OpenSocket(1, _params.destB);
    // Fails only when neither destination is set; a socket whose Open failed still counts.
    if (!_sockets[0] && !_sockets[1])
        return result.SetErrStr(L"Not a single socket is open");
    _sequence = 0;
    _timestamp = 0;
    return result;
}

// Replaces the socket in one slot. An unset destination leaves the slot empty, which _SendHeld
// skips.
void RtpAudioSender::_OpenSocket(size_t index, const SockAddr& destination) {
    if (_sockets[index]) {
        _sockets[index]->Destroy();
        _sockets[index].reset();
    }
    if (!destination.IsSet())
        return;
    LogAtLevel(_log, kInitLogLevel,
               Format(L"RtpAudioSender \"%ls\": Init: RTP output #%u from %ls to %ls", _name,
                      static_cast<uint32_t>(index), SockAddr().ToString(), destination.ToString()));
    _sockets[index] = _params.useAutoSocket ? std::shared_ptr<IUdpSock>(CreateUdpSockAuto(_manager))
                                            : _manager->CreateUdpSocket();
    UdpSockParams open;
    open.sendAddr = destination;
    // Not examined: a failure reports itself, and a self-reopening socket keeps trying.
    _sockets[index]->Open(open);
}

void RtpAudioSender::Close() {
    _DropSockets();
}

void RtpAudioSender::_DropSockets() {
    for (std::shared_ptr<IUdpSock>& socket : _sockets) {
        if (socket)
            socket->Destroy();
        socket.reset();
    }
}

void RtpAudioSender::SetCountersForTest(uint64_t sequence, uint64_t timestamp) {
    _sequence = sequence;
    _timestamp = timestamp;
}

void RtpAudioSender::Send(const float* const* channels, int frames) {
    if (!_stats) {
        if (frames > 0)
            _Packetize(channels, static_cast<unsigned>(frames));
        return;
    }
    const int64_t t = os::NowMicroseconds();
    // freq is given only the start of each call, while dur is given the start here and the end
    // after the packets are made.
    _stats->freq.Step(t);
    _stats->freq.SetLast(t);
    _stats->dur.SetLast(t);
    if (frames > 0)
        _Packetize(channels, static_cast<unsigned>(frames));
    _stats->dur.Step(os::NowMicroseconds());
    if (_stats->period.IsNewPeriod()) {
        _stats->dur.Report();
        _stats->freq.Report();
    }
}

void RtpAudioSender::_Packetize(const float* const* channels, unsigned frames) {
    const int type = _params.payloadType;
    if (!IsRtpAudioPayloadType(type))
        return;
    const unsigned cap = PacketFrames(_params, frames);
    if (cap == 0)
        return;
    const unsigned channelCount = RtpChannelCount(type);
    unsigned done = 0;
    // With packets of 160 frames and two calls of 100, the first call leaves 100 frames held. The
    // second adds 60, sends the packet and puts its last 40 into a new one.
    while (done < frames) {
        if (!_packet.IsHeld()) {
            _packet.Create(type, cap);
            _framesWritten = 0;
        }
        // The min keeps the unsigned subtraction from wrapping when more frames were written than
        // the packet holds.
        const unsigned room = _packet.GetFrameCount() - std::min(_framesWritten, _packet.GetFrameCount());
        if (room == 0) {
            // A packet without room (made for another type) is dropped rather than looped on.
            _packet.Release();
            continue;
        }
        const unsigned n = std::min(room, frames - done);
        for (unsigned c = 0; c < channelCount; ++c)
            _packet.WriteChannel(channels[c] + done, c, 1, _framesWritten, n);
        _framesWritten += n;
        done += n;
        if (_framesWritten == _packet.GetFrameCount())
            _SendHeld();
    }
}

void RtpAudioSender::_SendHeld() {
    // Numbered only when sent, so a dropped packet leaves no gap in the sequence.
    RtpHeader header = _packet.GetHeader();
    header.SetSequence(_sequence);
    header.SetTimestamp(_timestamp);
    _packet.SetHeader(header);
    const Packet& datagram = *_packet.GetPacket();
    // Both destinations get identical bytes. The address argument is left unset because Open was
    // given the destination.
    for (const std::shared_ptr<IUdpSock>& socket : _sockets)
        if (socket)
            socket->Send(datagram.Data(), static_cast<int>(datagram.Size()), SockAddr());
    ++_sequence;
    // Counts frames, not packets or time: packets of 160 frames carry 0, 160, 320 after Init.
    _timestamp += _packet.GetFrameCount();
    _packet.Release();
}

} // namespace Network
