/*
 * Times one scoped use of a named lock and logs it when it was slow. The constructor reads the
 * counter around lock(), the destructor around unlock(), and LockUseReport turns the readings into
 * a line in milliseconds.
 */
#include "cmn/timed_lock_guard.h"

#include "env/environment.h"
#include "log/debug_log.h"
#include "os/mul_div.h"
#include "os/ticks.h"
#include "text/format.h"

namespace cmn {
namespace {

int32_t TicksToWholeMs(uint64_t ticks, uint64_t frequency) {
    return static_cast<int32_t>(os::MulDivU64(ticks, 1000, frequency));
}

} // namespace

TimedLockGuard::TimedLockGuard(NamedMutex& lock, uint32_t thresholdMs, const wchar_t* tag)
    : _lock(&lock), _requested(os::GetTicks()), _acquired(0), _thresholdMs(thresholdMs), _tag(tag) {
    _lock->lock();
    _acquired = os::GetTicks();
}

TimedLockGuard::~TimedLockGuard() {
    LockUse use;
    use.requested = _requested;
    use.acquired = _acquired;
    // Read before unlock, so owning time covers only the span in which the lock was held.
    use.released = os::GetTicks();
    _lock->unlock();
    use.frequency = os::GetTickFrequency();
    use.end = os::GetTicks();
    // Compares in ticks: 5 ms at 10000000 ticks per second is 50000 ticks, and a use of exactly
    // that length is logged.
    if (use.end - use.requested < os::MulDivU64(_thresholdMs, use.frequency, 1000))
        return;
    LogAtLevel(GetEnvironment()->GetLog(), 0, LockUseReport(_lock->GetName(), _tag, use, _thresholdMs));
}

std::wstring LockUseReport(const std::wstring& name, const wchar_t* tag, const LockUse& use,
                           uint32_t thresholdMs) {
    // Frequency is tested first because it is the divisor in TicksToWholeMs.
    if (use.frequency == 0 || use.end - use.requested < os::MulDivU64(thresholdMs, use.frequency, 1000))
        return {};
    return Format(L"LOCK: %ls %ls: Total=%d Waiting=%d Owning=%d Release=%d", name, tag ? tag : L"",
                  TicksToWholeMs(use.end - use.requested, use.frequency),
                  TicksToWholeMs(use.acquired - use.requested, use.frequency),
                  TicksToWholeMs(use.released - use.acquired, use.frequency), 0);
}

} // namespace cmn
