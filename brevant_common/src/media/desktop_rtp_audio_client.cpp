/*
 * Joins a reader, a stream manager and a writer into one voice chain by means of callbacks.
 * Captured buffers pass through the echo canceller into the stream manager, and each frame it
 * plays feeds the canceller's reference before it reaches the writer. ResetRtp has to stop the
 * chain, set up the canceller and initialise all three parts before it starts any of them. The
 * capture and playback paths share the echo state under _echoMutex, while the mute flags have no
 * lock and rely on controlling calls coming one at a time.
 */
#include "media/desktop_rtp_audio_client.h"

#include "cmn/dcheck.h"
#include "env/environment.h"
#include "log/debug_log.h"
#include "text/format.h"

#include <algorithm>

namespace Media {
namespace {

constexpr const char* kResetOrigin = "Media::DesktopRtpAudioClient::ResetRtp";
constexpr uint32_t kMsPerSecond = 1000;
// Capture and playback device periods, and the echo canceller's frame.
constexpr uint32_t kBufferMs = 20;
constexpr uint32_t kMonoChannels = 1;
constexpr uint32_t kFloatBits = 32;
// Below one sample per millisecond nothing moves; above the highest device rate frames would be sized
// from nonsense (an unset rate reads as 4294967295).
constexpr uint32_t kMinSampleRate = 1000;
constexpr uint32_t kMaxSampleRate = 192000;
constexpr int32_t kNoticeLevel = 0;

// Both bounds are accepted: 1000 Hz gives one sample per millisecond, whereas 999 would divide to
// 0.
bool IsUsableRate(uint32_t rate) {
    return rate >= kMinSampleRate && rate <= kMaxSampleRate;
}

} // namespace

DesktopRtpAudioClient::DesktopRtpAudioClient()
    : _log(GetEnvironment()->GetLog()), _writer(CreateAudioWriter()),
      _streamManager(CreateStreamAudioManager()), _reader(CreateAudioReader()) {
    _Wire();
}

DesktopRtpAudioClient::DesktopRtpAudioClient(std::unique_ptr<IAudioWriter> writer,
                                             std::unique_ptr<StreamAudioManager> streamManager,
                                             std::unique_ptr<IAudioReader> reader)
    : _log(GetEnvironment()->GetLog()), _writer(std::move(writer)), _streamManager(std::move(streamManager)),
      _reader(std::move(reader)) {
    _Wire();
}

DesktopRtpAudioClient::~DesktopRtpAudioClient() {
    // The callbacks from _Wire hold this and use the echo state. Members are destroyed in reverse
    // order, echo buffers and mutex ahead of the reader and the stream manager, so the parts are
    // stopped while everything still exists.
    Stop(true);
}

void DesktopRtpAudioClient::_Wire() {
    DCHECK(_writer && _streamManager && _reader);
    _reader->SetDataCallback([this](const void* data, size_t bytes) { _OnCapturedFrame(data, bytes); });
    _streamManager->SetPlaybackCallback(
        [this](const uint8_t* bytes, size_t size) { _OnPlaybackFrame(bytes, size); });
}

ErrInfo DesktopRtpAudioClient::SetInputDevice(const AudioDevice& device) {
    return _reader->SetDevice(device);
}

ErrInfo DesktopRtpAudioClient::SetOutputDevice(const AudioDevice& device) {
    return _writer->SetDevice(device);
}

void DesktopRtpAudioClient::SetSampleMixEnabled(bool enabled) {
    _sampleMixEnabled = enabled;
}

void DesktopRtpAudioClient::SetInputMuted(bool muted) {
    if (muted == _inputMuted)
        return;
    _inputMuted = muted;
    // Results are dropped, and so logged.
    if (muted)
        _reader->Stop();
    else if (_streamManager->IsRunning())
        _reader->Start();
}

void DesktopRtpAudioClient::SetOutputMuted(bool muted) {
    if (muted == _outputMuted)
        return;
    _outputMuted = muted;
    if (muted)
        _writer->Stop();
    else if (_streamManager->IsRunning())
        _writer->Start();
}

void DesktopRtpAudioClient::SetRtpInputCallback(std::function<void(Network::RtpInputEvent)> callback) {
    _streamManager->SetRtpInputCallback(std::move(callback));
}

ErrInfo DesktopRtpAudioClient::ResetRtp(const BrevantCommon::ClientRtpParams& params, uint32_t recordQueueMs,
                                        uint32_t playbackQueueMs, bool echoEnabled) {
    ErrInfo result = ERR_INFO(kResetOrigin);
    // Stopping comes first because _ConfigureEchoCanceller replaces buffers that both callbacks
    // use.
    Stop(false);
    const uint32_t rate = params.SamplingRate;
    if (!IsUsableRate(rate))
        return result.SetErrStr(Format(L"Unsupported sampling rate %u", rate));
    _params = params;
    // The callbacks cast raw bytes to float, so the format must stay mono with 32 bits. At 16000
    // Hz a 20 ms buffer is 320 samples, or 1280 bytes.
    const AudioFormat format{kMonoChannels, rate, kFloatBits};
    _ConfigureEchoCanceller(echoEnabled, rate);

    ErrInfo step = _streamManager->Init({rate, rate / kMsPerSecond, recordQueueMs});
    if (!step.IsOk())
        return step;
    step = _reader->Init(format, kBufferMs);
    if (!step.IsOk())
        return step;
    step = _writer->Init(format, playbackQueueMs, kBufferMs);
    if (!step.IsOk())
        return step;
    // Without a playback device the stream still runs: packets go out, received audio is dropped.
    ErrInfo playback = ERR_INFO(kResetOrigin);
    // The writer starts ahead of the stream manager, whose frames it receives. Its error is kept
    // until the end instead of ending the reset here.
    if (!_outputMuted)
        playback = _writer->Start();
    step = _streamManager->Start();
    if (!step.IsOk())
        return step;
    step = _streamManager->ResetRtp(params);
    if (!step.IsOk())
        return step;
    // Capture starts last, once the stream has been given its new endpoints.
    if (!_inputMuted) {
        step = _reader->Start();
        if (!step.IsOk())
            return step;
    }
    return playback.IsOk() ? result : playback;
}

void DesktopRtpAudioClient::Stop(bool withLog) {
    // Each part stops before the one it feeds: the reader feeds the stream manager, which feeds
    // the writer.
    _reader->Stop();
    if (withLog && _log)
        _log->Write(L"_audioReader has stopped");
    _streamManager->Stop();
    if (withLog && _log)
        _log->Write(L"_streamAudioMan has stopped");
    _writer->Stop();
    if (withLog && _log)
        _log->Write(L"_audioWriter has stopped");
}

// The substitute is reached only past the checks in _OnCapturedFrame, so a valid, enabled
// canceller is still needed. An empty function brings the engine back.
void DesktopRtpAudioClient::SetEchoProcessForTest(EchoProcess process) {
    cmn::LockGuard lock(_echoMutex);
    _echoProcessForTest = std::move(process);
}

size_t DesktopRtpAudioClient::GetFarEndCountForTest() {
    cmn::LockGuard lock(_echoMutex);
    return _farEndCount;
}

// Called while the reader and the stream manager are stopped.
void DesktopRtpAudioClient::_ConfigureEchoCanceller(bool echoEnabled, uint32_t sampleRate) {
    // Samples per millisecond are cut to a whole number before multiplying: 16000 Hz gives 16 * 20
    // = 320, and 44100 Hz gives 44 * 20 = 880.
    const size_t frameSamples = size_t{sampleRate / kMsPerSecond} * kBufferMs;
    const std::optional<std::string> options = EchoCancellerOptionsFor(sampleRate);
    std::unique_ptr<EchoCanceller> echo;
    if (!options)
        LogAtLevel(
            _log, kNoticeLevel,
            Format(L"DesktopRtpAudioClient: no echo canceller at %u Hz, audio passes unchanged", sampleRate));
    else if (echo = std::make_unique<EchoCanceller>(*options, frameSamples); !echo->IsValid()) {
        LogAtLevel(_log, kNoticeLevel,
                   Format(L"DesktopRtpAudioClient: echo canceller refused '%ls', audio passes unchanged",
                          std::wstring(options->begin(), options->end())));
        // Dropping a refused canceller lets _OnCapturedFrame treat a null _echo as the one sign
        // that audio passes through.
        echo.reset();
    }
    _echoOptions = echo ? *options : std::string();

    cmn::LockGuard lock(_echoMutex);
    _samplesPerMs = sampleRate / kMsPerSecond;
    if (frameSamples != _echoFrameSamples) {
        _echoFrameSamples = frameSamples;
        _output.assign(frameSamples, 0.0f);
        _farEnd.assign(frameSamples, 0.0f);
        _silence.assign(frameSamples, 0.0f);
    }
    _echo = std::move(echo);
    _echoEnabled = echoEnabled;
    // With both cleared, the canceller gets silence as its reference until twenty new frames have
    // come in. This matters when the frame size is unchanged, since _farEnd then still holds
    // samples from before the reset.
    _farEndCount = 0;
    _farEndReady = false;
}

void DesktopRtpAudioClient::_OnCapturedFrame(const void* data, size_t bytes) {
    const float* samples = static_cast<const float*>(data);
    cmn::UniqueLock lock(_echoMutex);
    // A buffer of another length than the canceller's frame passes unchanged rather than be overrun.
    if (!_echo || !_echoEnabled || bytes != _echoFrameSamples * sizeof(float)) {
        lock.Unlock();
        _streamManager->SendCaptured(samples, bytes);
        return;
    }
    // If a second buffer is captured before twenty more playback frames arrive, it is processed
    // against silence rather than against the same reference again.
    const std::vector<float>& reference = _farEndReady ? _farEnd : _silence;
    // Clearing the flag before the reference is used does no harm, because _CollectFarEnd needs
    // the same lock and cannot overwrite _farEnd meanwhile.
    _farEndReady = false;
    if (_echoProcessForTest)
        _echoProcessForTest({samples, _echoFrameSamples}, reference, _output);
    else
        _echo->Process(samples, reference.data(), _output.data());
    // The lock is still held because _output is guarded; the branch above sends the caller's own
    // buffer and can release it first.
    _streamManager->SendCaptured(_output.data(), bytes);
}

void DesktopRtpAudioClient::_OnPlaybackFrame(const uint8_t* bytes, size_t size) {
    {
        cmn::LockGuard lock(_echoMutex);
        if (_echo && _echoEnabled)
            _CollectFarEnd(reinterpret_cast<const float*>(bytes), size / sizeof(float));
    }
    // Writing after the lock is released keeps a slow writer from holding up the capture path.
    _writer->Write(bytes, size);
}

// Copies one 1 ms frame into the far-end reference until it holds a whole echo frame not yet used.
void DesktopRtpAudioClient::_CollectFarEnd(const float* samples, size_t count) {
    // Frames that arrive while a full reference waits are dropped, so it stays whole until capture
    // takes it.
    if (_farEndReady)
        return;
    const size_t offset = _farEndCount * _samplesPerMs;
    // At 16 samples per millisecond the last offset is 19 * 16 = 304 of 320, so the subtraction
    // cannot wrap. A longer frame is cut to 1 ms, and a shorter one copies only what it has.
    const size_t copied = std::min({count, _samplesPerMs, _farEnd.size() - offset});
    std::copy_n(samples, copied, _farEnd.begin() + static_cast<std::ptrdiff_t>(offset));
    if (++_farEndCount == kBufferMs) {
        _farEndReady = true;
        _farEndCount = 0;
    }
}

} // namespace Media
