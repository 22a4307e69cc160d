#pragma once

#include "error/err_info.h"
#include "intercom/rtp_params.h"
#include "media/audio_device.h"
#include "rtp/rtp_input_event.h"

#include <cstdint>
#include <functional>

namespace Media {

// The desktop's voice chain as the desktop brain drives it: capture, playback, the RTP stream towards the
// active server and the echo canceller. Called on the main thread before Start and on the hub thread
// while the hub runs; the input callback is called on the media clock thread.
class IDesktopRtpAudioClient {
public:
    virtual ~IDesktopRtpAudioClient() = default;

    virtual ErrInfo SetInputDevice(const AudioDevice& device) = 0;
    virtual ErrInfo SetOutputDevice(const AudioDevice& device) = 0;
    virtual void SetSampleMixEnabled(bool enabled) = 0;
    virtual void SetInputMuted(bool muted) = 0;
    virtual void SetOutputMuted(bool muted) = 0;
    virtual void SetRtpInputCallback(std::function<void(Network::RtpInputEvent)> callback) = 0;
    // Stops the chain and starts it again towards the given endpoints.
    virtual ErrInfo ResetRtp(const BrevantCommon::ClientRtpParams& params, uint32_t recordQueueMs,
                             uint32_t playbackQueueMs, bool echoEnabled) = 0;
    // Stops capture, the stream and playback; withLog writes a line for each.
    virtual void Stop(bool withLog) = 0;
};

} // namespace Media
