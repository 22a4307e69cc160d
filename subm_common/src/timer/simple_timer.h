#pragma once

#include <cstdint>
#include <functional>

namespace cmn {

class TimerManager;

// A one-shot timer fired on the process-wide timer thread. OnTimer runs without any timer lock held,
// once per arming, never before the deadline. Stop does not wait for a firing already taken off the
// queue; destruction does (except from the timer's own callback). A class deriving from SimpleTimer
// calls _Detach() first in its destructor, so that no firing reaches a half-destroyed object.
class SimpleTimer {
public:
    SimpleTimer() = default;
    SimpleTimer(const SimpleTimer&) = delete;
    SimpleTimer& operator=(const SimpleTimer&) = delete;
    virtual ~SimpleTimer();
    virtual void OnTimer() = 0;

    // Arms the timer ms milliseconds from now; a queued timer moves to its new place.
    void Start(uint32_t ms);
    // Takes the timer off the queue when it is there.
    void Stop();

protected:
    // Takes the timer off the queue and waits for a firing in progress on another thread.
    void _Detach();

private:
    friend class TimerManager;
    uint64_t _deadline = 0;
    bool _queued = false;
};

// A timer that calls a stored function (which may be empty).
class SimpleTimerCb final : public SimpleTimer {
public:
    explicit SimpleTimerCb(std::function<void()> fn) : _fn(std::move(fn)) {}
    ~SimpleTimerCb() override;
    void OnTimer() override;

private:
    std::function<void()> _fn;
};

} // namespace cmn
