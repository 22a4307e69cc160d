#pragma once

#include "cmn/mutex.h"
#include "cmn/thread_annotations.h"
#include "rtp/sample_ring.h"
#include "rtp/stretch_search.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace dsp {

// What CreateStretchBuffer is given: times in milliseconds, thresholds in decibels.
struct StretchBufferConfig {
    uint64_t controlWindow = 0; // the level is watched this long before a correction is decided
    uint64_t stageWindow = 0;   // a pending correction widens its search over this time
    uint64_t capacity = 0;      // room beyond the reserve
    uint64_t minLevel = 0;      // the wanted level lies between minLevel and maxLevel
    uint64_t maxLevel = 0;
    uint64_t reserve = 0; // played samples kept in front of the unplayed ones
    float minPeriod = 0;  // shortest interval deleted or duplicated
    float maxPeriod = 0;  // longest period searched for
    float silenceThresholdDb = 0;
    float periodPeakThresholdDb = 0;
    bool adaptOnPull = false; // watch and correct on pull instead of on push
};

// The configuration as the buffer holds it: sizes in samples, thresholds as linear amplitudes.
struct StretchBufferParams {
    uint64_t controlWindow = 0;
    uint64_t stageWindow = 0;
    uint64_t capacity = 0;
    uint64_t minLevel = 0;
    uint64_t maxLevel = 0;
    uint64_t reserve = 0;
    uint64_t minPeriod = 0;
    uint64_t maxPeriod = 0;
    float silenceThreshold = 0;
    float periodPeakThreshold = 0;
    bool adaptOnPull = false;

    friend bool operator==(const StretchBufferParams&, const StretchBufferParams&) = default;
};

// What the event callback reports.
enum StretchBufferEvent : int {
    StretchOverflow = 0,   // a push did not fit and the buffer was trimmed
    StretchUnderflow = 1,  // a pull found nothing to play after samples had been played
    StretchDeleted = 2,    // an interval was deleted to lower the level
    StretchDuplicated = 3, // an interval was repeated to raise the level
};

// 10 to the power dB / 20.
float DbToLinear(double dB);

// The adaptive jitter buffer of one received channel.
class IStretchBuffer {
public:
    virtual ~IStretchBuffer() = default;
    // Queues n samples; false when they did not fit and the buffer was trimmed (or they were dropped).
    virtual bool Push(const float* samples, size_t n) = 0;
    // Writes n samples to out, zeros where none were waiting; false when none were.
    virtual bool Pull(float* out, size_t n) = 0;
    // The samples waiting to be played.
    virtual int64_t GetLevel() = 0;
    // Callbacks run with the buffer's lock held and must not call back into it; an empty one is not called.
    virtual void SetEventCallback(std::function<void(int)> callback) = 0;
    virtual void SetLogCallback(std::function<void(const std::wstring&)> callback) = 0;
};

// Keeps the level between minLevel and maxLevel by deleting or repeating silence, or else single waveform
// periods where the signal is quietest; fills an underflow with silence and trims an overflow to the
// middle of the band. Push and Pull may run on different threads; one lock guards everything.
class StretchBuffer final : public IStretchBuffer {
public:
    StretchBuffer(const StretchBufferParams& params, std::wstring name, bool logging);

    bool Push(const float* samples, size_t n) override EXCLUDES(_mutex);
    bool Pull(float* out, size_t n) override EXCLUDES(_mutex);
    int64_t GetLevel() override EXCLUDES(_mutex);
    void SetEventCallback(std::function<void(int)> callback) override EXCLUDES(_mutex);
    void SetLogCallback(std::function<void(const std::wstring&)> callback) override EXCLUDES(_mutex);

    const StretchBufferParams& Params() const { return _params; }
    // Pending-correction times after which the search takes periods (stage 2) and loud periods (stage 3).
    uint64_t Stage1Bound() const { return _stage1Bound; }
    uint64_t Stage2Bound() const { return _stage2Bound; }
    size_t RingSizeForTest() EXCLUDES(_mutex);

private:
    enum class ControlState { Measuring, Correcting };
    enum class PullState { Initial, Underflow, Normal };

    uint64_t _Level() const REQUIRES(_mutex);
    uint64_t _MiddleLevel() const { return (_params.minLevel + _params.maxLevel) / 2; }
    IntervalLimits _Limits() const;
    void _TrimForPush(size_t n) REQUIRES(_mutex);
    void _FillStarved(size_t n) REQUIRES(_mutex);
    void _UpdatePullState(size_t copied) REQUIRES(_mutex);
    void _ControlStep() REQUIRES(_mutex);
    // Ends a control window; true when its peak level asks for a correction.
    bool _CloseWindow() REQUIRES(_mutex);
    void _Correct() REQUIRES(_mutex);
    int _Stage() const REQUIRES(_mutex);
    StretchInterval _Find(bool toDelete, int stage) REQUIRES(_mutex);
    StretchInterval _Forced(bool toDelete) REQUIRES(_mutex);
    bool _Apply(bool toDelete, const StretchInterval& interval) REQUIRES(_mutex);
    void _LogFound(const StretchInterval& interval, int stage) REQUIRES(_mutex);
    void _Notify(StretchBufferEvent event) REQUIRES(_mutex);
    template <typename... Parts> void _Log(const Parts&... parts) REQUIRES(_mutex);

    const float _silenceFloor;
    cmn::Mutex _mutex;
    SampleRing _ring GUARDED_BY(_mutex);
    const StretchBufferParams _params;
    const std::wstring _name;
    ControlState _controlState GUARDED_BY(_mutex) = ControlState::Measuring;
    uint64_t _windowCount GUARDED_BY(_mutex) = 0;
    uint64_t _peakLevel GUARDED_BY(_mutex) = 0;
    const uint64_t _stage1Bound;
    const uint64_t _stage2Bound;
    int64_t _pushedTotal GUARDED_BY(_mutex) = 0;
    const bool _logging;
    const std::wstring _logPrefix;
    PullState _pullState GUARDED_BY(_mutex) = PullState::Initial;
    std::function<void(int)> _eventCallback GUARDED_BY(_mutex);
    std::function<void(const std::wstring&)> _logCallback GUARDED_BY(_mutex);
};

// The configuration in samples at sampleRate; an unusable one (periods that do not fit the levels, levels
// beyond the capacity, sizes out of range, a rate below 1000 Hz) gives the fixed fallback set.
StretchBufferParams StretchBufferParamsFor(const StretchBufferConfig& config, unsigned sampleRate);

std::shared_ptr<StretchBuffer> CreateStretchBuffer(const StretchBufferConfig& config, unsigned sampleRate,
                                                   const std::wstring& name, bool logging);

} // namespace dsp
