/*
 * Evens out the arrival of received audio by holding the number of waiting samples within a band.
 * The ring holds a fixed reserve of history followed by the unplayed samples; Push appends at the
 * tail and Pull copies from just behind the reserve. One of the two, chosen by adaptOnPull, also
 * drives a control loop: it measures the peak level over a window, and if that lies outside the
 * band, looks for an interval to delete or repeat, with looser demands the longer it waits. Public
 * methods take the lock and the private helpers rely on it being held.
 */
#include "rtp/stretch_buffer.h"

#include "cmn/dcheck.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <type_traits>

namespace dsp {
namespace {

// Integer division drops the rest: 44100 Hz counts as 44 samples per millisecond, so 10 ms become
// 440 samples.
constexpr unsigned kSamplesPerMsDivisor = 1000;
constexpr double kDbToPowerOfTen = 0.05;
// -80 dB: the hysteresis of a zero crossing.
constexpr float kSilenceFloor = 0.0001f;
// With a stage window of 16000 samples the stage bounds are 5280 and 10560.
constexpr float kStage1Fraction = 0.33f;
constexpr float kStage2Fraction = 0.66f;
constexpr int kFirstStage = 1;
constexpr int kPeriodStage = 2;
constexpr int kAnyPeriodStage = 3;
constexpr int kForcedStage = 4;
// Room for about six minutes of audio at 48000 Hz (64 MiB); larger rings are refused.
constexpr uint64_t kMaxRingSamples = uint64_t{1} << 24;

// The set used when a configuration is unusable, in samples whatever the rate.
constexpr uint64_t kFallbackControlWindow = 16000;
// This set passes IsUsable itself: half the minimum level, 64 / 2 = 32, just reaches the longest
// period.
constexpr uint64_t kFallbackStageWindow = 16000;
constexpr uint64_t kFallbackCapacity = 320;
constexpr uint64_t kFallbackMinLevel = 64;
constexpr uint64_t kFallbackMaxLevel = 128;
constexpr uint64_t kFallbackReserve = 80;
constexpr uint64_t kFallbackMinPeriod = 8;
constexpr uint64_t kFallbackMaxPeriod = 32;
constexpr double kFallbackSilenceDb = -50.0;
constexpr double kFallbackPeriodPeakDb = -20.0;

StretchBufferParams FallbackParams() {
    StretchBufferParams params;
    params.controlWindow = kFallbackControlWindow;
    params.stageWindow = kFallbackStageWindow;
    params.capacity = kFallbackCapacity;
    params.minLevel = kFallbackMinLevel;
    params.maxLevel = kFallbackMaxLevel;
    params.reserve = kFallbackReserve;
    params.minPeriod = kFallbackMinPeriod;
    params.maxPeriod = kFallbackMaxPeriod;
    params.silenceThreshold = DbToLinear(kFallbackSilenceDb);
    params.periodPeakThreshold = DbToLinear(kFallbackPeriodPeakDb);
    params.adaptOnPull = true;
    return params;
}

// ms * samplesPerMs; false when it does not fit 64 bits.
bool MsToSamples(uint64_t ms, uint64_t samplesPerMs, uint64_t& samples) {
    // Dividing the limit avoids the overflow being tested for. samplesPerMs must not be 0, which
    // StretchBufferParamsFor rules out before calling.
    if (ms > std::numeric_limits<uint64_t>::max() / samplesPerMs) {
        return false;
    }
    samples = ms * samplesPerMs;
    return true;
}

// ms * samplesPerMs in single precision, truncated; negative or NaN gives 0, too large the largest value.
uint64_t PeriodToSamples(float ms, uint64_t samplesPerMs) {
    constexpr float kTwoTo64 = 18446744073709551616.0f;
    const float samples = ms * static_cast<float>(samplesPerMs);
    // The negated comparison also catches NaN, for which every ordered comparison is false.
    if (!(samples > 0.0f)) {
        return 0;
    }
    // Converting a float of 2^64 or more to uint64_t is undefined, so it is capped first.
    if (samples >= kTwoTo64) {
        return std::numeric_limits<uint64_t>::max();
    }
    return static_cast<uint64_t>(samples);
}

// Order matters in the last line: capacity is known to be within the limit before it is
// subtracted, so the difference cannot wrap. minLevel <= maxLevel <= capacity also guarantees that
// the middle of the band fits in the ring.
bool IsUsable(const StretchBufferParams& params) {
    return params.minPeriod < params.maxPeriod && params.minLevel / 2 >= params.maxPeriod &&
           params.minLevel <= params.maxLevel && params.maxLevel <= params.capacity &&
           params.capacity <= kMaxRingSamples && params.reserve <= kMaxRingSamples - params.capacity;
}

uint64_t FractionOf(uint64_t window, float fraction) {
    return static_cast<uint64_t>(static_cast<float>(window) * fraction);
}

std::wstring LogPrefix(const std::wstring& name) {
    return name.empty() ? std::wstring(L"StretchBuffer: ") : L"StretchBuffer (" + name + L"): ";
}

template <typename Part> void AppendPart(std::wstring& line, const Part& part) {
    // Without this branch an integer would be appended as a single character code instead of its
    // digits.
    if constexpr (std::is_integral_v<Part>) {
        line += std::to_wstring(part);
    } else {
        line += part;
    }
}

} // namespace

float DbToLinear(double dB) {
    return static_cast<float>(std::pow(10.0, dB * kDbToPowerOfTen));
}

StretchBufferParams StretchBufferParamsFor(const StretchBufferConfig& config, unsigned sampleRate) {
    const uint64_t samplesPerMs = sampleRate / kSamplesPerMsDivisor;
    if (samplesPerMs == 0) {
        return FallbackParams();
    }
    StretchBufferParams params;
    // The chain stops at the first size that overflows and leaves the later ones at 0; this is
    // harmless because the whole set is then replaced by the fallback.
    const bool fits = MsToSamples(config.controlWindow, samplesPerMs, params.controlWindow) &&
                      MsToSamples(config.stageWindow, samplesPerMs, params.stageWindow) &&
                      MsToSamples(config.capacity, samplesPerMs, params.capacity) &&
                      MsToSamples(config.minLevel, samplesPerMs, params.minLevel) &&
                      MsToSamples(config.maxLevel, samplesPerMs, params.maxLevel) &&
                      MsToSamples(config.reserve, samplesPerMs, params.reserve);
    params.minPeriod = PeriodToSamples(config.minPeriod, samplesPerMs);
    params.maxPeriod = PeriodToSamples(config.maxPeriod, samplesPerMs);
    params.silenceThreshold = DbToLinear(config.silenceThresholdDb);
    params.periodPeakThreshold = DbToLinear(config.periodPeakThresholdDb);
    params.adaptOnPull = config.adaptOnPull;
    return fits && IsUsable(params) ? params : FallbackParams();
}

std::shared_ptr<StretchBuffer> CreateStretchBuffer(const StretchBufferConfig& config, unsigned sampleRate,
                                                   const std::wstring& name, bool logging) {
    return std::make_shared<StretchBuffer>(StretchBufferParamsFor(config, sampleRate), name, logging);
}

// Takes params as given; the checks are in StretchBufferParamsFor. The log prefix is built from
// the member _name, since the parameter has been moved from by then.
StretchBuffer::StretchBuffer(const StretchBufferParams& params, std::wstring name, bool logging)
    : _silenceFloor(kSilenceFloor), _params(params), _name(std::move(name)),
      _stage1Bound(FractionOf(params.stageWindow, kStage1Fraction)),
      _stage2Bound(FractionOf(params.stageWindow, kStage2Fraction)), _logging(logging),
      _logPrefix(LogPrefix(_name)) {
    cmn::LockGuard lock(_mutex);
    // The full size is set aside at once, so later pushes need not grow the ring. The zeros stand
    // in for history and establish the rule that at least reserve samples are held.
    _ring.Reserve(_params.capacity + _params.reserve);
    _ring.AppendZeros(_params.reserve);
}

bool StretchBuffer::Push(const float* samples, size_t n) {
    cmn::LockGuard lock(_mutex);
    if (n == 0) {
        return true;
    }
    DCHECK(samples != nullptr);
    bool fitted = true;
    if (n > _ring.Size() - _ring.Fill()) {
        fitted = false;
        _Log(L"Overflow on push");
        _Notify(StretchOverflow);
        // More than the whole ring could hold: the push is dropped and the held samples stay as
        // they are.
        if (n > _ring.Size()) {
            return false;
        }
        _TrimForPush(n);
    }
    // Must come before the append, so that the silence is played ahead of the new samples.
    _FillStarved(n);
    _ring.Append(samples, n);
    _pushedTotal += static_cast<int64_t>(n);
    // In this mode time is counted in pushed samples, and the search can already use the ones just
    // added.
    if (!_params.adaptOnPull) {
        _windowCount += n;
        _ControlStep();
    }
    DCHECK(_ring.Fill() >= _params.reserve);
    return fitted;
}

bool StretchBuffer::Pull(float* out, size_t n) {
    cmn::LockGuard lock(_mutex);
    if (n == 0) {
        return _Level() > 0;
    }
    DCHECK(out != nullptr);
    // The control step runs before the copy, so a correction can still affect what this call
    // plays.
    if (_params.adaptOnPull) {
        if (_Level() > 0) {
            _windowCount += n;
            _ControlStep();
        } else {
            // With nothing waiting, a pending correction is given up: the next push refills to the
            // middle of the band anyway.
            _windowCount = 0;
            _peakLevel = 0;
            _controlState = ControlState::Measuring;
        }
    }
    // Example: with a reserve of 80 and 176 held, pulling 40 copies samples 80 to 119 and then
    // drops 0 to 39. The samples just played become the newest history and the level falls from 96
    // to 56.
    const size_t copied = _ring.Peek(out, _params.reserve, n);
    std::fill(out + copied, out + n, 0.0f);
    // A partly filled pull counts as normal; underflow needs a pull that copies nothing.
    _UpdatePullState(copied);
    _ring.Advance(copied);
    return copied > 0;
}

int64_t StretchBuffer::GetLevel() {
    cmn::LockGuard lock(_mutex);
    return static_cast<int64_t>(_ring.Fill()) - static_cast<int64_t>(_params.reserve);
}

void StretchBuffer::SetEventCallback(std::function<void(int)> callback) {
    cmn::LockGuard lock(_mutex);
    _eventCallback = std::move(callback);
}

void StretchBuffer::SetLogCallback(std::function<void(const std::wstring&)> callback) {
    cmn::LockGuard lock(_mutex);
    _logCallback = std::move(callback);
}

size_t StretchBuffer::RingSizeForTest() {
    cmn::LockGuard lock(_mutex);
    return _ring.Size();
}

uint64_t StretchBuffer::_Level() const {
    DCHECK(_ring.Fill() >= _params.reserve);
    return _ring.Fill() - _params.reserve;
}

IntervalLimits StretchBuffer::_Limits() const {
    return IntervalLimits{_params.reserve, _params.minPeriod, _params.maxPeriod, _params.silenceThreshold,
                          _silenceFloor};
}

// Drops the oldest samples (history first) so that after the push the level is the middle of the band.
void StretchBuffer::_TrimForPush(size_t n) {
    const uint64_t keep = _MiddleLevel() + _params.reserve;
    DCHECK(_ring.Fill() + n > keep);
    // Example with the fallback set: 380 held and 40 pushed, keep is 96 + 80 = 176, so 244 go and
    // the push brings the level to 96. Erase stops at what is held when a large push asks for
    // more.
    _ring.Erase(0, _ring.Fill() + n - keep);
}

// An empty buffer is refilled with silence to the middle of the band before the push.
void StretchBuffer::_FillStarved(size_t n) {
    // Compares the fill directly rather than through _Level, because a trim may have cut into the
    // history and left fewer than reserve samples.
    if (_ring.Fill() > _params.reserve) {
        return;
    }
    // Example with the fallback set: 80 held and 40 pushed need 176 - 80 - 40 = 56 zeros.
    const uint64_t target = _MiddleLevel() + _params.reserve;
    if (_ring.Fill() + n < target) {
        _ring.AppendZeros(target - _ring.Fill() - n);
    }
}

// Reports an underflow once per gap. Empty pulls before the first sample leave the state at
// Initial and report nothing; the return to normal is logged but raises no event.
void StretchBuffer::_UpdatePullState(size_t copied) {
    if (copied > 0) {
        if (_pullState == PullState::Underflow) {
            _Log(L"Returned to normal state after underflow");
        }
        _pullState = PullState::Normal;
    } else if (_pullState == PullState::Normal) {
        _pullState = PullState::Underflow;
        _Log(L"Underflow on pull");
        _Notify(StretchUnderflow);
    }
}

void StretchBuffer::_ControlStep() {
    // When a window closes outside the band, the first attempt follows in the same call. While
    // Correcting, each step is another attempt.
    if (_controlState == ControlState::Measuring && !_CloseWindow()) {
        return;
    }
    _Correct();
}

bool StretchBuffer::_CloseWindow() {
    // The peak decides, not the average: a level that dips below minLevel but reaches it once in
    // the window is left alone, while a single excess over maxLevel calls for a deletion.
    _peakLevel = std::max(_peakLevel, _Level());
    if (_windowCount < _params.controlWindow) {
        return false;
    }
    // From here the same counter measures how long a correction has been pending, which _Stage
    // reads.
    _windowCount = 0;
    if (_peakLevel < _params.minLevel || _peakLevel > _params.maxLevel) {
        _controlState = ControlState::Correcting;
        return true;
    }
    _peakLevel = 0;
    return false;
}

void StretchBuffer::_Correct() {
    // _peakLevel is kept unchanged while Correcting, so the direction stays the same until an
    // interval has been applied.
    const bool toDelete = _peakLevel > _params.maxLevel;
    const int stage = _Stage();
    StretchInterval interval = _Find(toDelete, stage);
    if (interval.len == 0) {
        // Before the last stage it is better to wait for a good interval than to cut audibly.
        if (stage < kForcedStage) {
            return;
        }
        interval = _Forced(toDelete);
    }
    // On failure the state stays Correcting and the next step tries again.
    if (!_Apply(toDelete, interval)) {
        return;
    }
    // One interval is applied per decision; a full control window must pass before the next.
    _controlState = ControlState::Measuring;
    _windowCount = 0;
    _peakLevel = 0;
    _Notify(toDelete ? StretchDeleted : StretchDuplicated);
}

// With a stage window of 16000, a pending count of 5000 gives stage 1, 6000 stage 2, 12000 stage 3
// and 16000 stage 4.
int StretchBuffer::_Stage() const {
    if (_windowCount < _stage1Bound) {
        return kFirstStage;
    }
    if (_windowCount < _stage2Bound) {
        return kPeriodStage;
    }
    return _windowCount < _params.stageWindow ? kAnyPeriodStage : kForcedStage;
}

// Tries silence first at each stage, then from stage 2 a period. A result of length 0 means
// nothing suitable yet.
StretchInterval StretchBuffer::_Find(bool toDelete, int stage) {
    const SampleRing::Spans held = _ring.View(_ring.Fill());
    const IntervalLimits limits = _Limits();
    const StretchInterval silence =
        toDelete ? FindSilenceToDelete(held, limits) : FindSilenceToDuplicate(held, limits);
    if (silence.len > 0) {
        _LogFound(silence, stage);
        return silence;
    }
    if (stage == kFirstStage) {
        return {};
    }
    const StretchInterval period = FindPeriod(held, limits, toDelete);
    // Stage 2 refuses a period whose peak is above the threshold; later stages accept it.
    if (period.len == 0 || (stage == kPeriodStage && period.peak > _params.periodPeakThreshold)) {
        return {};
    }
    _LogFound(period, stage);
    return period;
}

// Last resort, taken at the front of the ring. The reserve is a fixed count, so deleting there
// moves the play point ahead by len and repeating there moves it back. With a reserve of 80 and a
// len of 8, repeating puts old sample 72 at the play point.
StretchInterval StretchBuffer::_Forced(bool toDelete) {
    const uint64_t len = PreferredLength(_Limits());
    _Log(toDelete ? L"Couldn't find period to delete" : L"Couldn't find period to duplicate",
         L", picking one from start with len=", len);
    return StretchInterval{0, len, 0.0f,
                           toDelete ? IntervalKind::PeriodToDelete : IntervalKind::PeriodToDuplicate};
}

bool StretchBuffer::_Apply(bool toDelete, const StretchInterval& interval) {
    if (toDelete) {
        const uint64_t removed = _ring.Erase(interval.pos, interval.len);
        if (removed == interval.len) {
            return true;
        }
        _Log(L"Error deleting interval", L", requested=", interval.len, L", got=", removed);
        return false;
    }
    // Fails when the ring lacks room for the copy, since Duplicate does not grow it.
    if (_ring.Duplicate(interval.pos, interval.len)) {
        return true;
    }
    _Log(L"Error duplicating interval", L", requested=", interval.len, L", got=", 0);
    return false;
}

void StretchBuffer::_LogFound(const StretchInterval& interval, int stage) {
    // Place in the stream of pushed samples, counted back from the newest: 1000 pushed, 176 held
    // and pos 90 give 914. Signed, because filled-in zeros can make it negative early on.
    const int64_t position =
        static_cast<int64_t>(interval.pos) + _pushedTotal - static_cast<int64_t>(_ring.Fill());
    _Log(L"Found ", IntervalKindText(interval.kind), L", pos=", interval.pos, L", len=", interval.len,
         L", stage=", stage, L", position=", position);
}

void StretchBuffer::_Notify(StretchBufferEvent event) {
    if (_eventCallback) {
        _eventCallback(event);
    }
}

template <typename... Parts> void StretchBuffer::_Log(const Parts&... parts) {
    // Checked first, so no text is built when nobody receives it.
    if (!_logging || !_logCallback) {
        return;
    }
    std::wstring line = _logPrefix;
    (AppendPart(line, parts), ...);
    _logCallback(line);
}

} // namespace dsp
