/*
 * Follows a level with two peaks that rise at once and fall by fixed steps, and judges activity
 * from their gap and the fast one's height.
 */
#include "stages/activity.h"

#include <algorithm>

namespace aec {
namespace {

constexpr int32_t kSlowFall = 20;
constexpr int32_t kFastFall = 240;
constexpr int32_t kMaxSpread = 2500;
constexpr int32_t kLowestActive = -5499;

ActivityPair Moved(const ActivityPair& pair, int32_t level) {
    const int32_t slow = std::max({pair.slow - kSlowFall, level, int32_t{kTrackerFloor}});
    const int32_t fast = std::max({pair.fast - kFastFall, level, int32_t{kTrackerFloor}});
    return {static_cast<int16_t>(std::min(slow, int32_t{INT16_MAX})),
            static_cast<int16_t>(std::min(fast, int32_t{INT16_MAX}))};
}

bool IsActive(const ActivityPair& pair) {
    // With both peaks at 0 and silence after, the gap grows by 220 a frame and ends activity at
    // the 12th (2640).
    return pair.slow - pair.fast < kMaxSpread && pair.fast >= kLowestActive;
}

} // namespace

bool UpdateActivity(ActivityPair& pair, int32_t level) {
    pair = Moved(pair, level);
    return IsActive(pair);
}

bool TestActivity(const ActivityPair& pair, int32_t level) {
    return IsActive(Moved(pair, level));
}

} // namespace aec
