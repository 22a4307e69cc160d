#pragma once

#include "cmn/mutex.h"
#include "cmn/thread_annotations.h"
#include "error/err_info.h"
#include "net/i_udp_sock.h"
#include "net/sock_addr.h"
#include "rtp/rtp_reorder_queue.h"
#include "rtp/stretch_buffer.h"
#include "stats/period_timer.h"
#include "stats/step_statistics.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

class IDebugLog;

namespace Network {

class INetManager;

// What the receiver reports.
enum class RtpStretchBufEvent : int32_t {
    Overflow = 0, // a push into a stretch buffer did not fit
    Stopped = 1,  // a read found no samples
    Running = 2,  // a read found samples again
};

struct RtpStretchReceiverParams {
    SockAddr listenA; // network 1; unset: no socket
    SockAddr listenB; // network 2
    SockAddr destA;   // the server's addresses: datagrams from other hosts are counted (and still played)
    SockAddr destB;
    uint8_t payloadType = 0;
    int32_t delay = 5;    // ms
    int32_t delayMax = 9; // ms
    uint32_t queueSize = RtpReorderQueue::kDefaultSlots;
    uint32_t lateWindow = RtpReorderQueue::kDefaultLateWindow;
    bool useAutoSocket = false;
    bool stretchOnPull = true;
};

// Counts an occurrence and says whether to log it: the first one, then at most one a minute.
class RateLimitedCount {
public:
    explicit RateLimitedCount(cmn::WallClock clock) : _period(1, std::move(clock)) {}
    bool Add();
    uint64_t Count() const { return _count; }

private:
    std::atomic<uint64_t> _count = 0; // read by tests on another thread
    PeriodTimer _period;
};

// The receiving half of a voice stream: one UDP socket per network, the reorder queue, and one stretch
// buffer per channel that the media clock's Read pulls from. Datagrams arrive on the socket manager's
// thread; Read runs on the media clock's thread; Init and Close never overlap a Read, and run while no
// socket delivers (they close the sockets first).
class RtpStretchReceiver final : public IUdpReceiver {
public:
    using EventCallback = std::function<void(RtpStretchBufEvent)>;

    RtpStretchReceiver(std::wstring name, INetManager* manager, cmn::WallClock clock = cmn::WallClockSeconds);
    ~RtpStretchReceiver() override;
    RtpStretchReceiver(const RtpStretchReceiver&) = delete;
    RtpStretchReceiver& operator=(const RtpStretchReceiver&) = delete;

    // Closes, then opens a socket for each set listen address; "Not a single socket is open" when none.
    ErrInfo Init(const RtpStretchReceiverParams& params);
    // Sockets first, then held packets and stretch buffers; stream OK turns false without an event.
    void Close();
    // Pulls frames samples into each given channel buffer (a shortage is silence) and reports a change
    // of the stream state.
    void Read(std::span<float* const> channels, size_t frames);
    void SetEventCallback(EventCallback callback) EXCLUDES(_callbackMutex);
    bool IsStreamOk() const { return _streamOk; }

    void OnReceive(IUdpSock* socket, std::shared_ptr<Packet> datagram, SockAddr from) override;
    void OnError(IUdpSock* socket, ErrInfo err) override;

    const std::wstring& GetName() const { return _name; }
    IUdpSock* GetSocketForTest(size_t index) const { return _sockets[index].get(); }
    const std::vector<std::shared_ptr<dsp::IStretchBuffer>>& GetBuffersForTest() const { return _buffers; }
    uint64_t GetForeignCountForTest() const { return _foreign.Count(); }
    uint64_t GetEmptyCountForTest() const { return _empty.Count(); }
    // Datagrams whose handling has finished, dropped ones included.
    uint64_t GetHandledCountForTest() const { return _handled; }
    // Losses filled with silence; read only while no datagram is being handled.
    uint32_t GetLostCountForTest() const { return _queue.GetLost(); }

private:
    // Per-socket delivery timing and the buffer level range of the current minute.
    struct Statistics {
        Statistics(const std::wstring& name, cmn::WallClock clock);
        PeriodTimer period;
        std::array<StepStatistics, 2> dur;
        std::array<StepStatistics, 2> freq;
        int32_t levelMin = -1;
        int32_t levelMax = -1;
    };

    void _Handle(std::shared_ptr<Packet> datagram, const SockAddr& from);
    void _HandleMeasured(size_t socketIndex, std::shared_ptr<Packet> datagram, const SockAddr& from);
    void _TrackLevels();
    void _ReportStatistics();
    std::optional<size_t> _SocketIndexOf(IUdpSock* socket) const;
    void _OpenSocket(size_t index, const SockAddr& address);
    void _DropSockets();
    void _MakeBuffers();
    bool _IsFromServer(const SockAddr& from) const;
    void _OnQueueOutput(const PacketPtr& packet);
    const PacketPtr& _Silence();
    void _Notify(RtpStretchBufEvent event) EXCLUDES(_callbackMutex);

    const std::wstring _name;
    INetManager* const _manager;
    RtpStretchReceiverParams _params;
    std::array<std::shared_ptr<IUdpSock>, 2> _sockets;
    RtpReorderQueue _queue;
    std::vector<float> _scratch;
    std::vector<std::shared_ptr<dsp::IStretchBuffer>> _buffers;
    std::shared_ptr<IDebugLog> _log;
    std::atomic<bool> _streamOk = false;
    cmn::Mutex _callbackMutex;
    EventCallback _callback GUARDED_BY(_callbackMutex);
    const bool _statisticsOn;
    PacketPtr _silence;
    unsigned _concealFrames = 0;      // frames of the last packet output in order; a loss gets as many
    RateLimitedCount _foreign;        // datagrams from a host other than the server's
    RateLimitedCount _empty;          // datagrams without frames
    std::optional<Statistics> _stats; // set when statistics are on
    std::atomic<uint64_t> _handled = 0;
};

} // namespace Network
