#pragma once

#include "cmn/named_mutex.h"
#include "cmn/thread_annotations.h"
#include "error/err_info.h"
#include "os/my_thread.h"
#include "stats/histogram_statistics.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>

class IDebugLog;

namespace Network {

class ISyncTarget;

// A clock that ticks its targets.
class ISyncSource {
public:
    virtual ~ISyncSource() = default;
    virtual void AddTarget(ISyncTarget* target) = 0;
    virtual ErrInfo DelTarget(ISyncTarget* target) = 0;
};

// Called once per tick of a clock with the clock's position (in clock units) and rate.
class ISyncTarget {
public:
    virtual ~ISyncTarget() = default;
    virtual void OnSync(ISyncSource* source, int64_t position, uint32_t rate) = 0;
};

// Clock units per second and units per tick.
struct SyncFreq {
    uint32_t rate = 0;
    uint32_t step = 0;
};

// The media clock. Its ISyncTarget side is an input for an outside clock that nothing drives.
class ISyncManager : public ISyncSource, public ISyncTarget {
public:
    virtual ErrInfo Init(SyncFreq freq) = 0;
    virtual ErrInfo SetSyncFreq(uint32_t rate, uint32_t step) = 0;
    virtual uint32_t GetSyncRate() = 0;
    virtual ErrInfo SetSpeed(double speed) = 0;
    virtual double GetSpeed() = 0;
    virtual ErrInfo Start() = 0;
    virtual ErrInfo Stop() = 0;
    virtual bool IsRunning() = 0;
};

// The time source of a clock: counter readings, their frequency and the pause between polls.
struct SyncClockSource {
    std::function<uint64_t()> ticks;
    uint64_t frequency = 0;
    std::function<void(uint64_t us)> sleepMicroseconds;
};

// The media clock: a thread of its own at time-critical priority counts the sampling clock from the
// high-resolution counter and ticks every target once per step, catching up without sleeping when it is
// behind and starting afresh when it is more than 20 steps behind. Targets are ticked on the clock thread
// with SyncManager::OutMutex held: they must not call SetSyncFreq or GetSyncRate. AddTarget and DelTarget
// only while the clock is stopped. Start, Stop and SetSyncFreq from one controlling thread.
class SyncManager final : public ISyncManager {
public:
    explicit SyncManager(const std::wstring& name);
    ~SyncManager() override;
    SyncManager(const SyncManager&) = delete;
    SyncManager& operator=(const SyncManager&) = delete;

    void AddTarget(ISyncTarget* target) override;
    ErrInfo DelTarget(ISyncTarget* target) override;
    // Accepted and ignored: no outside clock is followed.
    void OnSync(ISyncSource* source, int64_t position, uint32_t rate) override;

    // Stores rate and step; the schedule goes on as it was.
    ErrInfo Init(SyncFreq freq) override;
    // New values start a fresh schedule at the next poll; a step of 0 is refused.
    ErrInfo SetSyncFreq(uint32_t rate, uint32_t step) override;
    uint32_t GetSyncRate() override;
    ErrInfo SetSpeed(double speed) override;
    double GetSpeed() override { return _speed; }
    // Refused while the step is 0.
    ErrInfo Start() override;
    // Returns once the clock thread has ended; no tick runs afterwards.
    ErrInfo Stop() override;
    bool IsRunning() override { return _running; }

    // Replaces the counter and the sleep; only while stopped.
    void SetClockSourceForTest(SyncClockSource source);
    // false: the clock thread keeps the priority it was started with.
    void SetRealtimeForTest(bool realtime) { _realtime = realtime; }

private:
    class ClockThread final : public os::MyThread {
    public:
        explicit ClockThread(SyncManager& owner) : _owner(owner) {}
        int32_t Run() override { return _owner._Process(); }
        // Takes effect at the next Start.
        void SetTimeCritical(bool on);

    private:
        SyncManager& _owner;
    };

    int32_t _Process();
    void _RaisePriority();
    // One look at the counter; true when it ticked.
    bool _Poll() EXCLUDES(_outMutex);
    void _Tick() REQUIRES(_outMutex);
    int64_t _ElapsedUnits() REQUIRES(_outMutex);
    void _RestartSchedule() REQUIRES(_outMutex);
    void _SetupStatistics() REQUIRES(_outMutex);
    std::wstring _FreqText(const wchar_t* what) const REQUIRES(_outMutex);

    const std::wstring _name;
    std::shared_ptr<IDebugLog> _log;
    ClockThread _thread;
    std::atomic<bool> _running{false};
    std::atomic<bool> _stopSignalled{false};
    std::set<ISyncTarget*> _targets;
    cmn::NamedMutex _inMutex{L"SyncManager::InMutex"};
    mutable cmn::NamedMutex _outMutex{L"SyncManager::OutMutex"};
    std::atomic<double> _speed{1.0};
    uint32_t _rate GUARDED_BY(_outMutex) = 0;
    uint32_t _step GUARDED_BY(_outMutex) = 0;
    int64_t _position GUARDED_BY(_outMutex) = 0;
    int64_t _last GUARDED_BY(_outMutex);
    int64_t _origin GUARDED_BY(_outMutex);
    HistogramStatistics _freqStats GUARDED_BY(_outMutex);
    HistogramStatistics _durStats GUARDED_BY(_outMutex);
    SyncClockSource _source; // written only while the clock thread is not running
    std::atomic<bool> _realtime{true};
};

// The stream manager's clock: a SyncManager held by a shared pointer.
std::shared_ptr<ISyncManager> CreateSyncManager(const std::wstring& name);

} // namespace Network
