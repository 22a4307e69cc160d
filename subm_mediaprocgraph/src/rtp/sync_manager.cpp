/*
 * Turns readings of a counter into evenly spaced ticks on a thread of its own. The thread polls
 * the counter, converts it to clock units since the schedule's origin, and calls the targets
 * whenever the next step is due. _outMutex covers frequency, schedule, position and statistics,
 * while atomic flags carry start and stop to the thread. A step other than 0 has to be stored
 * before Start, and the targets are registered while the clock is stopped.
 */
#include "rtp/sync_manager.h"

#include "cmn/dcheck.h"
#include "cmn/timed_lock_guard.h"
#include "env/environment.h"
#include "log/debug_log.h"
#include "os/mul_div.h"
#include "os/thread_priority.h"
#include "platform/sleep.h"
#include "platform/tick_counter.h"
#include "text/format.h"

#include <algorithm>
#include <system_error>

namespace Network {
namespace {

// Cannot be mistaken for a real _last, which begins at 0 with each schedule and only grows from
// there.
constexpr int64_t kUnset = -1;
constexpr uint64_t kPollPauseUs = 250;
// A tick due more than this many steps ago starts the schedule afresh.
constexpr int64_t kMaxStepsBehind = 20;
constexpr int kTimeCriticalKind = 2;
constexpr int32_t kTimeCriticalClass = 6;
constexpr int kThreadPollMs = 1;

// Both statistics: one-minute periods, samples in milliseconds, range 0 to 50 ms.
constexpr int kFreqStatsMode = 0;
constexpr int kDurStatsMode = 1;
constexpr uint32_t kStatsPeriodMinutes = 1;
constexpr uint32_t kStatsScale = 1000;
constexpr int kStatsLowestMs = 0;
constexpr int kStatsHighestMs = 50;

constexpr int32_t kLogLifetime = 1;
constexpr int32_t kLogFreq = 4;
constexpr int32_t kLogFail = 0;

SyncClockSource SystemClockSource() {
    return {[] { return os::GetTicks(); }, os::GetTickFrequency(),
            [](uint64_t us) { os::SleepMicroseconds(us); }};
}

std::wstring DisplayName(const std::wstring& name) {
    return name.empty() ? L"SyncManager" : name;
}

} // namespace

std::shared_ptr<ISyncManager> CreateSyncManager(const std::wstring& name) {
    return std::make_shared<SyncManager>(name);
}

void SyncManager::ClockThread::SetTimeCritical(bool on) {
    _priorityClass = on ? kTimeCriticalClass : kDefaultPriorityClass;
}

// The statistics are set up in the body because they need the frequency of _source, which is
// initialized after them. The thread object only keeps a reference here; nothing runs before
// Start.
SyncManager::SyncManager(const std::wstring& name)
    : _name(DisplayName(name)), _log(GetEnvironment()->GetLog()), _thread(*this), _last(kUnset),
      _origin(kUnset), _freqStats(Format(L"%ls.OutSyncFreq", _name)),
      _durStats(Format(L"%ls.OutSyncDur", _name)), _source(SystemClockSource()) {
    cmn::TimedLockGuard guard(_outMutex);
    _SetupStatistics();
    LogAtLevel(_log, kLogLifetime, _name + L": Object created");
}

SyncManager::~SyncManager() {
    // The clock thread uses members declared after _thread, which are destroyed before it, so it
    // must have ended by now.
    Stop().SetChecked();
    LogAtLevel(_log, kLogLifetime, _name + L": Object destroyed");
}

// The set stores plain pointers: a target must outlive its registration, adding it twice has no
// effect, and targets are ticked in pointer order, not in the order added. No lock is taken, hence
// the demand that the clock be stopped.
void SyncManager::AddTarget(ISyncTarget* target) {
    DCHECK(!_running);
    _targets.insert(target);
}

ErrInfo SyncManager::DelTarget(ISyncTarget* target) {
    DCHECK(!_running);
    ErrInfo result = ERR_INFO("Network::SyncManager::DelTarget");
    if (_targets.erase(target) == 0)
        result.SetErrStr(L"Sync target not found");
    return result;
}

void SyncManager::OnSync(ISyncSource* source, int64_t position, uint32_t rate) {
    (void)source, (void)position, (void)rate;
}

// Unlike SetSyncFreq this accepts a step of 0, which Start then refuses.
ErrInfo SyncManager::Init(SyncFreq freq) {
    // Locked only so that a running clock never sees half of the pair.
    cmn::TimedLockGuard guard(_outMutex);
    _rate = freq.rate;
    _step = freq.step;
    LogAtLevel(_log, kLogFreq, _FreqText(L"Init"));
    return ERR_INFO("Network::SyncManager::Init");
}

ErrInfo SyncManager::SetSyncFreq(uint32_t rate, uint32_t step) {
    ErrInfo result = ERR_INFO("Network::SyncManager::SetSyncFreq");
    cmn::TimedLockGuard out(_outMutex);
    cmn::TimedLockGuard in(_inMutex);
    if (step == 0)
        return result.SetErrStr(Format(L"Invalid sync freq %u/%u", step, rate));
    // Setting the current values again leaves the running schedule undisturbed.
    if (rate == _rate && step == _step)
        return result;
    _rate = rate;
    _step = step;
    // Elapsed units are scaled by the rate, so an origin taken at the old rate cannot be compared
    // with readings at the new one.
    _RestartSchedule();
    LogAtLevel(_log, kLogFreq, _FreqText(L"Set"));
    return result;
}

uint32_t SyncManager::GetSyncRate() {
    // Waits for a tick in progress, as the clock thread holds this mutex while it calls the
    // targets.
    cmn::TimedLockGuard guard(_outMutex);
    return _rate;
}

ErrInfo SyncManager::SetSpeed(double speed) {
    _speed = speed;
    return ERR_INFO("Network::SyncManager::SetSpeed");
}

ErrInfo SyncManager::Start() {
    ErrInfo result = ERR_INFO("Network::SyncManager::Start");
    if (_running)
        return result;
    {
        cmn::TimedLockGuard guard(_outMutex);
        if (_step == 0)
            return result.SetErrStr(Format(L"Invalid sync freq %u/%u", _step, _rate));
        // Time spent stopped must not count as lateness. _position is kept, so positions go on
        // from where the last run ended.
        _RestartSchedule();
    }
    // Has to be cleared before the thread starts, or the thread would see the signal of an earlier
    // Stop and end at once.
    _stopSignalled = false;
    _thread.SetTimeCritical(_realtime);
    // A thread that cannot be started is reported by exception, not by ErrInfo; _running is still
    // false then, so Start can be tried again.
    if (!_thread.Start(kThreadPollMs))
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    _running = true;
    return result;
}

ErrInfo SyncManager::Stop() {
    ErrInfo result = ERR_INFO("Network::SyncManager::Stop");
    if (!_running)
        return result;
    _running = false;
    _stopSignalled = true;
    // Called without _outMutex: the thread may need it to finish a poll, and waiting for the
    // thread while holding it would deadlock. The flush comes after, when no tick can add samples.
    _thread.Stop(kThreadPollMs);
    cmn::TimedLockGuard guard(_outMutex);
    _freqStats.Flush();
    _durStats.Flush();
    return result;
}

void SyncManager::SetClockSourceForTest(SyncClockSource source) {
    DCHECK(!_running);
    _source = std::move(source);
    cmn::TimedLockGuard guard(_outMutex);
    // The statistics convert counter readings with the source's frequency, so a new source needs a
    // new setup.
    _SetupStatistics();
}

int32_t SyncManager::_Process() {
    {
        cmn::TimedLockGuard guard(_outMutex);
        LogAtLevel(_log, kLogLifetime, _FreqText(L"Sync thread started"));
    }
    _RaisePriority();
    uint64_t pause = kPollPauseUs;
    for (;;) {
        if (pause != 0)
            _source.sleepMicroseconds(pause);
        // Checked before every poll, so a stop also takes effect between the ticks of a catch-up.
        if (_stopSignalled) {
            LogAtLevel(_log, kLogLifetime, _name + L": Sync thread ended");
            return 0;
        }
        // The thread can get here before Start has set _running.
        if (!_running) {
            pause = kPollPauseUs;
            continue;
        }
        // After a tick the next poll follows without sleep, so overdue steps are made up back to
        // back.
        pause = _Poll() ? 0 : kPollPauseUs;
    }
}

void SyncManager::_RaisePriority() {
    // A failure below is not passed on; the clock then runs at the priority it has.
    if (!_realtime)
        return;
    if (const uint32_t code = os::SetCurrentThreadPriority(kTimeCriticalKind, 0); code != 0)
        ERR_INFO("Network::SyncManager::Process")
            .SetSysError(static_cast<int32_t>(code), L"Can not set realtime priority");
}

bool SyncManager::_Poll() {
    cmn::TimedLockGuard guard(_outMutex);
    // A step of 0 (Init may store one) never comes due, so the clock cannot tick without pause.
    if (_step == 0)
        return false;
    int64_t t = _ElapsedUnits();
    const int64_t step = _step;
    // The first poll of a schedule ticks at once, at elapsed time 0.
    if (_last == kUnset) {
        _last = t;
    } else if (t < _last + step) {
        return false;
    } else if (t - (_last + step) > kMaxStepsBehind * step) {
        // With a step of 480 at rate 48000 the limit is 9600 units, or 200 ms. The missed steps
        // are dropped, this poll still ticks, and the next one sets the new origin.
        _RestartSchedule();
        LogAtLevel(_log, kLogFail, _name + L": Sync FAIL. Internal sync timeout.");
    } else {
        // Advances by the step and not to t, so lateness does not add up: with _last at 960 and t
        // at 1500 it becomes 1440, and the next tick is due at 1920.
        _last += step;
    }
    _Tick();
    return true;
}

int64_t SyncManager::_ElapsedUnits() {
    uint64_t counter = _source.ticks();
    // At normal speed the counter skips the detour through double, which is exact only up to 2^53.
    if (const double speed = _speed; speed != 1.0)
        counter = static_cast<uint64_t>(static_cast<double>(counter) * speed);
    const auto frequency = static_cast<uint32_t>(std::min<uint64_t>(_source.frequency, UINT32_MAX));
    // At a frequency of 10000000 and a rate of 48000, 100000 counts make 480 units.
    const int64_t t = os::MulDiv64(static_cast<int64_t>(counter), _rate, frequency);
    if (_origin == kUnset)
        _origin = t;
    return t - _origin;
}

void SyncManager::_Tick() {
    // One reading serves both statistics, so the duration covers the calls to all targets.
    const auto start = static_cast<int64_t>(_source.ticks());
    _freqStats.Mark(start);
    _durStats.Mark(start);
    for (ISyncTarget* target : _targets)
        target->OnSync(this, _position, _rate);
    // Advanced after the calls, so the very first tick reports position 0.
    _position += _step;
    _durStats.Measure(static_cast<int64_t>(_source.ticks()));
}

void SyncManager::_RestartSchedule() {
    _last = kUnset;
    _origin = kUnset;
}

void SyncManager::_SetupStatistics() {
    // Keeps the unit above 0 for a source that leaves its frequency at the default of 0.
    const auto unit = static_cast<int64_t>(std::max<uint64_t>(_source.frequency, 1));
    _freqStats.Setup(kFreqStatsMode, kStatsPeriodMinutes, unit, kStatsScale, kStatsLowestMs, kStatsHighestMs);
    _durStats.Setup(kDurStatsMode, kStatsPeriodMinutes, unit, kStatsScale, kStatsLowestMs, kStatsHighestMs);
}

std::wstring SyncManager::_FreqText(const wchar_t* what) const {
    return Format(L"%ls: %ls; Sync freq = %u/%u", _name, what, _step, _rate);
}

} // namespace Network
