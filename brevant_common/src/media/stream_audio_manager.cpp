/*
 * Runs a mono audio exchange at the pace of a media clock: a tick that gets _tickMutex and finds
 * the RTP stream started reads one frame from the stream, passes it to the playback callback, then
 * sends one frame taken from the capture queue. SendCaptured fills that queue from another thread.
 * Init must succeed before Start, and ResetRtp must follow to make audio flow, since Start runs
 * only the clock. _tickMutex keeps the stream from being rebuilt during a tick, and _captureMutex
 * guards the queue. Where both are held, _tickMutex is taken first.
 */
#include "media/stream_audio_manager.h"

#include "cmn/dcheck.h"
#include "net/i_net_manager.h"
#include "rtp/i_rtp_io.h"
#include "rtp/rtp_payload_type.h"
#include "rtp/rtp_stretch_transceiver.h"
#include "text/format.h"

#include <algorithm>

namespace Media {
namespace {

constexpr const wchar_t* kNetManagerName = L"StreamAudioManager";
constexpr const wchar_t* kChannelName = L"StreamAudioManagerChannel";
constexpr const wchar_t* kQueueSettingName = L"RecordQueueSizeMs";
constexpr uint32_t kMsPerSecond = 1000;
constexpr int kMonoChannels = 1;
// One frame per millisecond at the highest sampling rate a device offers.
constexpr uint32_t kMaxSamplesPerTick = 192;

// Init refuses 0 samples per tick, so parameters it has stored never look cleared; Start relies on
// this to notice a missing Init.
bool IsCleared(const StreamAudioParams& params) {
    return params.sampleRate == 0 && params.samplesPerTick == 0 && params.captureFifoFrames == 0;
}

// "host:port" into address; an empty host leaves it unset.
void SetAddress(Network::SockAddr& address, const std::wstring& host, uint32_t port) {
    if (!host.empty())
        address.Set(Format(L"%ls:%d", host, static_cast<int32_t>(port)));
}

// Client addresses become the listening side and server addresses the destinations; both paths of
// a side share one port.
Network::RtpIoParams RtpParamsFor(const BrevantCommon::ClientRtpParams& params) {
    Network::RtpIoParams rtp;
    rtp.name = kChannelName;
    SetAddress(rtp.listenA, params.ClientIpAddress1, params.ClientPort);
    SetAddress(rtp.listenB, params.ClientIpAddress2, params.ClientPort);
    SetAddress(rtp.destA, params.ServerIpAddress1, params.ServerPort);
    SetAddress(rtp.destB, params.ServerIpAddress2, params.ServerPort);
    const int rate = static_cast<int>(params.SamplingRate);
    rtp.payloadType = Network::RtpPayloadTypeFor(rate, kMonoChannels);
    // Integer division gives the samples of one millisecond: 48000 Hz makes packets of 48.
    rtp.samplesPerPacket = rate / static_cast<int>(kMsPerSecond);
    rtp.delayMax = static_cast<int32_t>(params.RtpQueueParams.RecvDelayMax);
    rtp.delay = static_cast<int32_t>(params.RtpQueueParams.RecvDelay);
    rtp.useAutoSocket = true;
    rtp.stretchOnPull = false;
    return rtp;
}

// One listening and one destination address are enough, so a setup without a second path passes.
bool HasAddresses(const BrevantCommon::ClientRtpParams& params, const Network::RtpIoParams& rtp) {
    return !params.IsIncomplete() && (rtp.listenA.IsSet() || rtp.listenB.IsSet()) &&
           (rtp.destA.IsSet() || rtp.destB.IsSet());
}

} // namespace

// The transceiver gets a raw pointer to the socket manager, so _netManager must stay declared
// before _rtp: it is then created first and released last.
StreamAudioManager::StreamAudioManager()
    : _netManager(Network::CreateNetManager(kNetManagerName, true)),
      _rtp(Network::CreateRtpStretchTransceiver(_netManager.get(), L"")),
      _clock(Network::CreateSyncManager(L"")) {
    _clock->AddTarget(this);
}

StreamAudioManager::~StreamAudioManager() {
    // A clock still running would tick this object while it is taken apart.
    Stop();
    _clock->DelTarget(this).SetChecked();
}

// The tick reads _playback without a lock, so it may change only while no tick can run.
void StreamAudioManager::SetPlaybackCallback(PlaybackCallback callback) {
    DCHECK(!IsRunning());
    _playback = std::move(callback);
}

ErrInfo StreamAudioManager::Init(const StreamAudioParams& params) {
    ErrInfo result = ERR_INFO("Media::StreamAudioManager::Init");
    if (IsRunning())
        return result.SetErrStr(L"Already started");
    // A frame of 0 samples would never use up a captured buffer; a huge one would size a huge queue.
    if (params.samplesPerTick == 0 || params.samplesPerTick > kMaxSamplesPerTick) {
        // Also drops the parameters of an earlier Init, so after a failed one Start refuses to
        // run.
        _ClearParams();
        return result.SetErrStr(Format(L"Invalid samples per tick %u", params.samplesPerTick));
    }
    ErrInfo freq = _clock->SetSyncFreq(params.sampleRate, params.samplesPerTick);
    if (!freq.IsOk()) {
        _ClearParams();
        return freq;
    }
    // Stored only once the clock has accepted the rate and the frame size.
    _params = params;
    const uint32_t depth = FrameQueueDepth(params.captureFifoFrames, kQueueSettingName);
    {
        // The clock is stopped here, but the capture thread may still be inside SendCaptured.
        cmn::LockGuard guard(_captureMutex);
        _captureQueue = std::make_unique<FrameFifo>(params.samplesPerTick, depth);
    }
    _tickBuffer.assign(params.samplesPerTick, 0.0f);
    // Must follow the assign above, which can move the buffer and would leave an older pointer
    // dangling.
    _channels.assign(1, _tickBuffer.data());
    return result;
}

ErrInfo StreamAudioManager::Start() {
    ErrInfo result = ERR_INFO("Media::StreamAudioManager::Start");
    if (IsCleared(_params))
        return result.SetErrStr(L"Not initialized");
    ErrInfo started = _clock->Start();
    if (started.IsOk())
        return result;
    // A failed start ends in the same state as Stop, so Init is needed before the next attempt.
    _clock->Stop().SetChecked();
    _rtp->Stop();
    _ClearParams();
    return started;
}

// The clock goes first so that no tick is using the stream when it stops. A later Start needs a
// new Init.
void StreamAudioManager::Stop() {
    _clock->Stop().SetChecked();
    _rtp->Stop();
    _ClearParams();
}

bool StreamAudioManager::IsRunning() {
    return _clock->IsRunning();
}

ErrInfo StreamAudioManager::ResetRtp(const BrevantCommon::ClientRtpParams& params) {
    ErrInfo result = ERR_INFO("Media::StreamAudioManager::ResetRtp");
    // Built before the lock: resolving a host name may block.
    const Network::RtpIoParams rtp = RtpParamsFor(params);
    cmn::LockGuard guard(_tickMutex);
    // Comes before the address check, so parameters without addresses switch the stream off even
    // though the call returns an error.
    if (_rtp->IsStarted())
        _rtp->Stop();
    if (!HasAddresses(params, rtp))
        return result.SetErrStr(L"Invalid address parameters");
    ErrInfo initialised = _rtp->Init(rtp);
    if (!initialised.IsOk())
        return initialised;
    // With the clock stopped the stream is only initialised. Start does not start it later; that
    // takes another ResetRtp while the clock runs.
    if (IsRunning()) {
        ErrInfo started = _rtp->Start();
        if (!started.IsOk())
            return started;
    }
    return result;
}

void StreamAudioManager::SetRtpInputCallback(std::function<void(Network::RtpInputEvent)> callback) {
    // The stream takes no calls but Read and Write during a tick.
    cmn::LockGuard guard(_tickMutex);
    _rtp->SetEventCallback(std::move(callback));
}

void StreamAudioManager::SendCaptured(const float* samples, size_t bytes) {
    if (!IsRunning())
        return;
    // Takes only the queue's lock, so a ResetRtp holding _tickMutex does not delay the capture
    // thread.
    cmn::LockGuard guard(_captureMutex);
    if (!_captureQueue)
        return;
    // With frames of 48 samples, 400 bytes are 100 samples and go in as writes of 48, 48 and 4.
    // Bytes beyond the last whole float are dropped.
    const size_t count = bytes / sizeof(float);
    const size_t frame = _captureQueue->FrameSamples();
    DCHECK(frame > 0);
    for (size_t offset = 0; offset < count; offset += frame)
        _captureQueue->Write(samples + offset, std::min(frame, count - offset));
}

// Trying the lock instead of waiting keeps the clock thread on time while ResetRtp works on the
// stream.
void StreamAudioManager::OnSync(Network::ISyncSource* source, int64_t position, uint32_t rate) {
    (void)source, (void)position, (void)rate;
    // A reset under way: this tick moves nothing.
    if (!_tickMutex.try_lock())
        return;
    if (_rtp->IsStarted()) {
        const size_t frames = _tickBuffer.size();
        // Whatever Read leaves unfilled is played as silence, not as the previous tick's samples.
        std::fill(_tickBuffer.begin(), _tickBuffer.end(), 0.0f);
        _rtp->Read(_channels, frames);
        // The pointer leads into _tickBuffer, which the next step overwrites, so the callback must
        // use or copy the samples before it returns. 48 samples are announced as 192 bytes.
        if (_playback)
            _playback(reinterpret_cast<const uint8_t*>(_tickBuffer.data()), frames * sizeof(float));
        // Reuses the buffer for the other direction, hence only after playback is done with it.
        _TakeCaptured();
        _rtp->Write(_channels.data(), static_cast<int>(frames));
    }
    _tickMutex.unlock();
}

void StreamAudioManager::SetClockSourceForTest(Network::SyncClockSource source) {
    _Clock().SetClockSourceForTest(std::move(source));
}

void StreamAudioManager::SetRealtimeForTest(bool realtime) {
    _Clock().SetRealtimeForTest(realtime);
}

size_t StreamAudioManager::GetCaptureDepthForTest() {
    cmn::LockGuard guard(_captureMutex);
    return _captureQueue ? _captureQueue->Depth() : 0;
}

void StreamAudioManager::_TakeCaptured() {
    // Removes the received frame first; without this an empty queue would send the far side its
    // own audio back.
    std::fill(_tickBuffer.begin(), _tickBuffer.end(), 0.0f);
    cmn::LockGuard guard(_captureMutex);
    if (_captureQueue)
        _captureQueue->Read(_tickBuffer.data(), _tickBuffer.size());
}

void StreamAudioManager::_ClearParams() {
    _params = StreamAudioParams{};
}

Network::SyncManager& StreamAudioManager::_Clock() {
    // CreateSyncManager always makes a SyncManager.
    return static_cast<Network::SyncManager&>(*_clock);
}

std::unique_ptr<StreamAudioManager> CreateStreamAudioManager() {
    return std::make_unique<StreamAudioManager>();
}

} // namespace Media
