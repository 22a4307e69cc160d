#pragma once

#include "error/err_info.h"
#include "net/i_udp_sock.h"
#include "net/sock_addr.h"
#include "rtp/rtp_packet.h"
#include "stats/period_timer.h"
#include "stats/step_statistics.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

class IDebugLog;

namespace Network {

class INetManager;

struct RtpAudioSenderParams {
    SockAddr destA; // network 1; unset: no socket
    SockAddr destB; // network 2; unset: no socket
    uint8_t payloadType = 0;
    int32_t samplesPerPacket = 0; // frames per datagram; 0 (or less): as many as one call brings
    SockAddr listenA;             // stored, not used
    SockAddr listenB;
    bool useAutoSocket = false; // self-reopening sockets instead of plain ones
};

// The sending half of an RTP stream: packs float samples into datagrams of the payload type and sends
// each one on the socket of every set destination. Send runs on the media clock's thread; Init and
// Close while the stream is stopped. No lock of its own: its owner serialises the calls.
class RtpAudioSender {
public:
    RtpAudioSender(std::wstring name, INetManager* manager);
    ~RtpAudioSender();
    RtpAudioSender(const RtpAudioSender&) = delete;
    RtpAudioSender& operator=(const RtpAudioSender&) = delete;

    // Replaces the sockets by new ones for the set destinations and restarts sequence and timestamp;
    // "Not a single socket is open" when no destination is set (the counters then stay). A held
    // partial packet is kept.
    ErrInfo Init(const RtpAudioSenderParams& params);
    // channels[c][0 .. frames − 1] for every channel of the payload type. Packs and sends nothing for a
    // payload type that is not an audio type.
    void Send(const float* const* channels, int frames);
    void Close();

    const RtpAudioSenderParams& GetParams() const { return _params; }
    bool HasSocketForTest(size_t index) const { return _sockets[index] != nullptr; }
    void SetCountersForTest(uint64_t sequence, uint64_t timestamp);

private:
    struct Statistics {
        explicit Statistics(const std::wstring& name);
        PeriodTimer period;
        StepStatistics dur;
        StepStatistics freq;
    };

    void _OpenSocket(size_t index, const SockAddr& destination);
    void _DropSockets();
    void _Packetize(const float* const* channels, unsigned frames);
    void _SendHeld();

    const std::wstring _name;
    RtpAudioSenderParams _params;
    INetManager* const _manager;
    std::array<std::shared_ptr<IUdpSock>, 2> _sockets;
    std::shared_ptr<IDebugLog> _log;
    uint64_t _sequence = 0;
    uint64_t _timestamp = 0;
    std::optional<Statistics> _stats; // set when the log's "StretchBuffer" stream is on
    RtpPacket _packet;
    unsigned _framesWritten = 0;
};

} // namespace Network
