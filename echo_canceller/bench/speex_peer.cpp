/*
 * Runs the Speex canceller behind the EchoPeer interface when the library is built in; otherwise
 * the factory returns null. Each float frame is converted to 16 bits, passed through the
 * canceller, cleaned in place by the preprocessor and scaled back to float.
 */
#include "echo_peers.h"

#if BREVANT_HAVE_SPEEXDSP

#include <algorithm>
#include <cmath>
#include <speex/speex_echo.h>
#include <speex/speex_preprocess.h>
#include <vector>

namespace {

// The Speex echo canceller followed by its preprocessor with residual echo suppression, the way the
// library is meant to be used.
class SpeexPeer final : public EchoPeer {
public:
    // The vectors are sized from _frame, which works because _frame is declared before them and so
    // initialised first. At 16000 Hz a frame is 320 samples, and a 200 ms tail is 3200.
    SpeexPeer(int rate, int tailMs) : _frame(rate / 50), _mic(_frame), _far(_frame), _out(_frame) {
        _echo = speex_echo_state_init(_frame, rate * tailMs / 1000);
        speex_echo_ctl(_echo, SPEEX_ECHO_SET_SAMPLING_RATE, &rate);
        _pre = speex_preprocess_state_init(_frame, rate);
        // This link lets the preprocessor read the canceller's residual echo estimate, so _echo
        // must live as long as _pre uses it.
        speex_preprocess_ctl(_pre, SPEEX_PREPROCESS_SET_ECHO_STATE, _echo);
    }
    ~SpeexPeer() override {
        speex_preprocess_state_destroy(_pre);
        speex_echo_state_destroy(_echo);
    }
    int OutputDelay() const override { return 0; }
    void Process(const float* mic, const float* far, float* out) override {
        for (int i = 0; i < _frame; ++i) {
            _mic[i] = To16(mic[i]);
            _far[i] = To16(far[i]);
        }
        speex_echo_cancellation(_echo, _mic.data(), _far.data(), _out.data());
        speex_preprocess_run(_pre, _out.data());
        for (int i = 0; i < _frame; ++i)
            out[i] = _out[i] / 32768.0f;
    }

private:
    static spx_int16_t To16(float v) {
        // Full scale 1.0 becomes 32768, one more than 16 bits can hold; the clamp makes it 32767
        // instead of letting the cast wrap to a negative sample.
        return static_cast<spx_int16_t>(std::lround(std::clamp(v * 32768.0f, -32768.0f, 32767.0f)));
    }
    int _frame;
    std::vector<spx_int16_t> _mic, _far, _out;
    SpeexEchoState* _echo;
    SpeexPreprocessState* _pre;
};

} // namespace

std::unique_ptr<EchoPeer> MakeSpeexPeer(int rate, int tailMs) {
    return std::make_unique<SpeexPeer>(rate, tailMs);
}

#else

std::unique_ptr<EchoPeer> MakeSpeexPeer(int, int) {
    return nullptr;
}

#endif
