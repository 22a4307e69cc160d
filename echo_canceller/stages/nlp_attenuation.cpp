#include "stages/nlp_attenuation.h"

#include <algorithm>

namespace aec {
namespace {

constexpr int16_t kFrameMs = 20;
constexpr int16_t kShortMs = 80;
constexpr int16_t kHangMs = 2000;
// The choices: deeper limits for stronger settings; the level falls by 12 dB per frame while the far end
// alone is heard, so that the NLP acts fully within a few frames, and returns to 0 at once when the near
// end is heard while the far end talks, staying there until the far end is heard alone again.
constexpr int32_t kLimits[8] = {0, -1500, -3000, -4500, -6000, -6500, -7000, -7500};
constexpr int32_t kFall = -1200;
constexpr int32_t kRelease = 7500;
constexpr int32_t kRise = 1200;
constexpr int32_t kSteps[7] = {0, kRelease, kFall, kRise, kFall, kRise, 0};

void Go(AttenuationState& s, int16_t state, int16_t timerMs) {
    s.state = state;
    s.timerMs = timerMs;
}

void Move(AttenuationState& s, bool talk, bool lone) {
    const bool expired = s.timerMs == 0;
    switch (s.state) {
    case 0:
        if (talk || lone)
            Go(s, 1, kShortMs);
        break;
    case 3:
        if (lone)
            Go(s, 1, kShortMs);
        break;
    case 1:
        Go(s, talk ? 5 : 4, kShortMs);
        break;
    case 2:
        if (talk)
            Go(s, 1, kShortMs);
        else if (!lone)
            Go(s, 6, kHangMs);
        break;
    case 4:
        if (expired)
            Go(s, 2, kShortMs);
        else if (talk)
            Go(s, 1, kShortMs);
        break;
    case 5:
        if (expired)
            Go(s, 3, kShortMs);
        else if (lone)
            Go(s, 1, kShortMs);
        break;
    default: // 6
        if (expired)
            Go(s, 0, kShortMs);
        else if (lone)
            Go(s, 2, kShortMs);
        break;
    }
}

} // namespace

int32_t AttenuationLimit(int nlpStrength) {
    return kLimits[std::clamp(nlpStrength, 0, 7)];
}

int32_t UpdateAttenuation(AttenuationState& s, bool near, bool out, int32_t nlpDb, int nlpStrength) {
    s.timerMs = static_cast<int16_t>(std::max(s.timerMs - kFrameMs, 0));
    Move(s, near && out, near && !out);
    const int32_t limit = AttenuationLimit(nlpStrength);
    s.level = static_cast<int16_t>(std::clamp(s.level + kSteps[s.state], limit, int32_t{0}));
    return std::min(std::max(nlpDb, int32_t{s.level}), int32_t{0});
}

} // namespace aec
