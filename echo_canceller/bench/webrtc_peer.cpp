/*
 * Runs WebRTC's audio processing module behind the EchoPeer interface when it is built in;
 * otherwise the factory returns null. The module works on 10 ms blocks, so a frame is processed as
 * two halves, each with its far end first.
 */
#include "echo_peers.h"

#if BREVANT_HAVE_WEBRTC_APM

#include <webrtc/modules/audio_processing/include/audio_processing.h>

namespace {

// The WebRTC echo canceller (AEC with high suppression), fed two 10 ms halves per 20 ms frame.
class WebRtcPeer final : public EchoPeer {
public:
    WebRtcPeer(int rate, int delayMs) : _rate(rate), _half(rate / 100), _delayMs(delayMs) {
        // Create returns a raw pointer that this object owns and deletes in its destructor.
        _apm = webrtc::AudioProcessing::Create();
        _apm->echo_cancellation()->enable_drift_compensation(false);
        _apm->echo_cancellation()->set_suppression_level(webrtc::EchoCancellation::kHighSuppression);
        _apm->echo_cancellation()->Enable(true);
    }
    ~WebRtcPeer() override { delete _apm; }
    int OutputDelay() const override { return 0; }
    void Process(const float* mic, const float* far, float* out) override {
        using AP = webrtc::AudioProcessing;
        for (int h = 0; h < 2; ++h) {
            // The module takes an array of channel pointers; with one channel, the address of a
            // single pointer serves as that array.
            const float* farHalf = far + h * _half;
            const float* micHalf = mic + h * _half;
            float* outHalf = out + h * _half;
            _apm->AnalyzeReverseStream(&farHalf, static_cast<size_t>(_half), _rate, AP::kMono);
            // With echo cancellation enabled the module expects the delay before each
            // ProcessStream call, so it is set again for both halves.
            _apm->set_stream_delay_ms(_delayMs);
            _apm->ProcessStream(&micHalf, static_cast<size_t>(_half), _rate, AP::kMono, _rate, AP::kMono,
                                &outHalf);
        }
    }

private:
    int _rate;
    int _half;
    int _delayMs;
    webrtc::AudioProcessing* _apm;
};

} // namespace

std::unique_ptr<EchoPeer> MakeWebRtcPeer(int rate, int delayMs) {
    return std::make_unique<WebRtcPeer>(rate, delayMs);
}

#else

std::unique_ptr<EchoPeer> MakeWebRtcPeer(int, int) {
    return nullptr;
}

#endif
