#pragma once

#include "cmn/mutex.h"
#include "cmn/thread_annotations.h"
#include "error/err_info.h"
#include "intercom/rtp_params.h"
#include "media/frame_fifo.h"
#include "rtp/rtp_input_event.h"
#include "rtp/sync_manager.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace Network {
class INetManager;
class IRtpIo;
} // namespace Network

namespace Media {

// All three 0: not initialised.
struct StreamAudioParams {
    uint32_t sampleRate = 0;        // Hz
    uint32_t samplesPerTick = 0;    // samples of one frame, moved once per clock tick
    uint32_t captureFifoFrames = 0; // depth of the capture queue in frames (one per millisecond)
};

// Receives each played frame: a pointer to the samples (floats) and their size in bytes.
using PlaybackCallback = std::function<void(const uint8_t* bytes, size_t size)>;

// Joins the media clock, the RTP stream and the local audio: every tick pulls one received frame for
// the playback callback, then sends one frame from the capture queue (silence when it is empty). Owns a
// socket manager of its own, whose event thread runs from construction on. Init, Start, Stop and
// ResetRtp from one controlling thread; SendCaptured from the capture thread; the playback callback runs
// on the clock thread.
class StreamAudioManager final : public Network::ISyncTarget {
public:
    StreamAudioManager();
    ~StreamAudioManager() override;
    StreamAudioManager(const StreamAudioManager&) = delete;
    StreamAudioManager& operator=(const StreamAudioManager&) = delete;

    // Only while the clock is stopped; never changed while it runs.
    void SetPlaybackCallback(PlaybackCallback callback);
    // Refused while the clock runs; replaces the capture queue (queued frames are dropped).
    ErrInfo Init(const StreamAudioParams& params);
    // Starts the clock; the RTP stream is started by ResetRtp.
    ErrInfo Start();
    // Stops the clock (no tick runs afterwards) and the RTP stream; the parameters become 0.
    void Stop();
    bool IsRunning();
    // Stops the RTP stream and, with complete addresses, sets it up again (started when the clock runs).
    ErrInfo ResetRtp(const BrevantCommon::ClientRtpParams& params) EXCLUDES(_tickMutex);
    // Hands the callback to the RTP stream, which calls it on the clock thread when received audio starts
    // (0) or stops (1) flowing.
    void SetRtpInputCallback(std::function<void(Network::RtpInputEvent)> callback) EXCLUDES(_tickMutex);
    // Cuts bytes / 4 samples into frames for the capture queue; nothing while the clock is stopped.
    void SendCaptured(const float* samples, size_t bytes) EXCLUDES(_captureMutex);

    // The tick, on the clock thread.
    void OnSync(Network::ISyncSource* source, int64_t position, uint32_t rate) override
        EXCLUDES(_tickMutex, _captureMutex);

    // Replace the clock's counter and sleep, and its priority; only while stopped.
    void SetClockSourceForTest(Network::SyncClockSource source);
    void SetRealtimeForTest(bool realtime);
    Network::IRtpIo& GetRtpIoForTest() { return *_rtp; }
    // Frames the capture queue holds at most; 0 before the first Init.
    size_t GetCaptureDepthForTest() EXCLUDES(_captureMutex);

private:
    // One frame from the capture queue into the tick buffer; silence when the queue is empty.
    void _TakeCaptured() EXCLUDES(_captureMutex);
    void _ClearParams();
    Network::SyncManager& _Clock();

    std::shared_ptr<Network::INetManager> _netManager;
    std::shared_ptr<Network::IRtpIo> _rtp;
    cmn::Mutex _tickMutex;
    std::shared_ptr<Network::ISyncManager> _clock;
    // Written by Init while the clock is stopped; read by the tick.
    std::vector<float> _tickBuffer;
    std::vector<float*> _channels;
    // Guards the queue against Init replacing it while the capture thread writes.
    cmn::Mutex _captureMutex;
    std::unique_ptr<FrameFifo> _captureQueue GUARDED_BY(_captureMutex);
    StreamAudioParams _params;
    PlaybackCallback _playback;
};

std::unique_ptr<StreamAudioManager> CreateStreamAudioManager();

} // namespace Media
