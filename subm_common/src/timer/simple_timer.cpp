/*
 * Forwards timer calls to the process-wide TimerManager, turning a delay into an absolute deadline
 * in ticks.
 */
#include "timer/simple_timer.h"

#include "os/ticks.h"
#include "timer/timer_manager.h"

namespace cmn {

SimpleTimer::~SimpleTimer() {
    _Detach();
}

void SimpleTimer::Start(uint32_t ms) {
    TimerManager::Instance().Insert(this, os::GetTicks() + os::MsToTicks(ms));
}

void SimpleTimer::Stop() {
    TimerManager::Instance().Remove(this);
}

void SimpleTimer::_Detach() {
    TimerManager::Instance().Detach(this);
}

SimpleTimerCb::~SimpleTimerCb() {
    // Comes before _fn is cleared, because the timer thread may still be running it.
    _Detach();
    _fn = nullptr;
}

void SimpleTimerCb::OnTimer() {
    if (_fn)
        _fn();
}

} // namespace cmn
