#pragma once

#include "cmn/mutex.h"
#include "cmn/thread_annotations.h"
#include "error/err_info.h"
#include "intercom/rtp_params.h"
#include "media/audio_reader.h"
#include "media/audio_writer.h"
#include "media/echo_canceller.h"
#include "media/i_desktop_rtp_audio_client.h"
#include "media/stream_audio_manager.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

class IDebugLog;

namespace Media {

// The desktop's voice chain as one object: owns the capture reader, the playback writer, the stream
// manager (media clock and RTP stream) and, once configured, one echo canceller. Captured 20 ms buffers
// go, after optional echo cancellation, into the stream manager's capture queue; every 1 ms frame the
// stream manager plays is collected as the echo canceller's loudspeaker reference and written to the
// writer. The controlling calls come from one thread at a time (the desktop brain's hub thread); the
// capture path runs on the reader's device thread, the playback path on the media clock thread.
class DesktopRtpAudioClient final : public IDesktopRtpAudioClient {
public:
    // Replaces the echo canceller's work on one frame (mic, far-end reference, out), for tests.
    using EchoProcess =
        std::function<void(std::span<const float> mic, std::span<const float> farEnd, std::span<float> out)>;

    // The sound system's default devices.
    DesktopRtpAudioClient();
    // Parts already made; none may be null. Their callbacks are installed here and nothing is opened.
    DesktopRtpAudioClient(std::unique_ptr<IAudioWriter> writer,
                          std::unique_ptr<StreamAudioManager> streamManager,
                          std::unique_ptr<IAudioReader> reader);
    ~DesktopRtpAudioClient() override;
    DesktopRtpAudioClient(const DesktopRtpAudioClient&) = delete;
    DesktopRtpAudioClient& operator=(const DesktopRtpAudioClient&) = delete;

    ErrInfo SetInputDevice(const AudioDevice& device) override;
    ErrInfo SetOutputDevice(const AudioDevice& device) override;
    // Kept without effect: the chain has no sample to mix in.
    void SetSampleMixEnabled(bool enabled) override;
    // While running, muting stops and unmuting starts the reader (writer) alone; while stopped only the
    // flag changes, which the next reset honours.
    void SetInputMuted(bool muted) override;
    void SetOutputMuted(bool muted) override;
    // Called on the media clock thread when received audio starts (0) or stops (1) flowing.
    void SetRtpInputCallback(std::function<void(Network::RtpInputEvent)> callback) override;
    // Stops the chain and starts it again. A rate below 1 kHz or above the highest device rate is
    // refused and leaves the chain stopped. A failed playback start is returned, but the clock, the RTP
    // stream and capture are still started, so packets go out.
    ErrInfo ResetRtp(const BrevantCommon::ClientRtpParams& params, uint32_t recordQueueMs,
                     uint32_t playbackQueueMs, bool echoEnabled) override;
    void Stop(bool withLog) override;

    // The option string of the echo canceller in use; empty when none is.
    std::string GetEchoOptionsForTest() const { return _echoOptions; }
    void SetEchoProcessForTest(EchoProcess process) EXCLUDES(_echoMutex);
    // 1 ms frames collected into the far-end reference since it was last used.
    size_t GetFarEndCountForTest() EXCLUDES(_echoMutex);

private:
    void _Wire();
    void _ConfigureEchoCanceller(bool echoEnabled, uint32_t sampleRate);
    void _OnCapturedFrame(const void* data, size_t bytes) EXCLUDES(_echoMutex);
    void _OnPlaybackFrame(const uint8_t* bytes, size_t size) EXCLUDES(_echoMutex);
    void _CollectFarEnd(const float* samples, size_t count) REQUIRES(_echoMutex);

    std::shared_ptr<IDebugLog> _log;
    std::unique_ptr<IAudioWriter> _writer;
    std::unique_ptr<StreamAudioManager> _streamManager;
    std::unique_ptr<IAudioReader> _reader;
    BrevantCommon::ClientRtpParams _params;

    // Changed only by ResetRtp while the reader and the stream manager are stopped, so that neither
    // path runs; the two paths share them under the lock.
    cmn::Mutex _echoMutex;
    size_t _samplesPerMs GUARDED_BY(_echoMutex) = 0;
    bool _echoEnabled GUARDED_BY(_echoMutex) = false;
    size_t _echoFrameSamples GUARDED_BY(_echoMutex) = 0;
    size_t _farEndCount GUARDED_BY(_echoMutex) = 0;
    std::unique_ptr<EchoCanceller> _echo GUARDED_BY(_echoMutex);
    EchoProcess _echoProcessForTest GUARDED_BY(_echoMutex);
    std::vector<float> _output GUARDED_BY(_echoMutex);
    std::vector<float> _farEnd GUARDED_BY(_echoMutex);
    std::vector<float> _silence GUARDED_BY(_echoMutex);
    bool _farEndReady GUARDED_BY(_echoMutex) = false;
    std::string _echoOptions;

    std::atomic<bool> _sampleMixEnabled{false};
    bool _inputMuted = false;
    bool _outputMuted = false;
};

} // namespace Media
