#include "timer/timer_manager.h"

#include "env/environment.h"
#include "os/ticks.h"
#include "timer/simple_timer.h"

#include <algorithm>

namespace cmn {
namespace {

// Made before main, so that its exit routine runs after every later one.
const bool kManagerMade = (TimerManager::Instance(), true);

} // namespace

TimerManager& TimerManager::Instance() {
    static TimerManager manager;
    return manager;
}

TimerManager::TimerManager() {
    // The environment first: its exit work (writing the log's last lines) then runs after this thread ends.
    GetEnvironment();
    _due.reserve(10);
}

TimerManager::~TimerManager() {
    {
        std::lock_guard lock(_lock);
        _stop = true;
    }
    _wake.notify_all();
    if (_thread.joinable())
        _thread.join();
}

void TimerManager::_Unlink(SimpleTimer* timer) {
    if (timer->_queued) {
        _queue.remove(timer);
        timer->_queued = false;
    }
}

void TimerManager::Insert(SimpleTimer* timer, uint64_t deadline) {
    std::lock_guard lock(_lock);
    if (!_threadStarted) {
        _threadStarted = true;
        _thread = std::thread([this] { _ThreadLoop(); });
        _threadId = _thread.get_id();
    }
    _Unlink(timer);
    timer->_deadline = deadline;
    timer->_queued = true;
    const auto later = std::find_if(_queue.begin(), _queue.end(),
                                    [deadline](const SimpleTimer* t) { return t->_deadline > deadline; });
    const bool atHead = later == _queue.begin();
    _queue.insert(later, timer);
    if (atHead) {
        ++_generation;
        _wake.notify_one();
    }
}

void TimerManager::Remove(SimpleTimer* timer) {
    std::lock_guard lock(_lock);
    _Unlink(timer);
}

void TimerManager::Detach(SimpleTimer* timer) {
    std::unique_lock lock(_lock);
    _Unlink(timer);
    std::replace(_due.begin(), _due.end(), timer, static_cast<SimpleTimer*>(nullptr));
    if (std::this_thread::get_id() != _threadId)
        _fired.wait(lock, [this, timer] { return _current != timer; });
}

uint32_t TimerManager::_FireDue(std::unique_lock<std::mutex>& lock) {
    uint32_t wait = kMaxWaitMs;
    const uint64_t now = os::GetTicks();
    while (!_queue.empty()) {
        SimpleTimer* head = _queue.front();
        if (head->_deadline > now) {
            const uint64_t ms = os::TicksToMs(head->_deadline - now);
            wait = static_cast<uint32_t>(std::clamp<uint64_t>(ms, kMinWaitMs, kMaxWaitMs));
            break;
        }
        _queue.pop_front();
        head->_queued = false;
        _due.push_back(head);
    }
    for (size_t i = 0; i < _due.size(); ++i) {
        // A timer destroyed since it was taken is skipped; one re-armed meanwhile still fires once now.
        SimpleTimer* timer = _due[i];
        if (!timer)
            continue;
        _current = timer;
        lock.unlock();
        timer->OnTimer();
        lock.lock();
        _current = nullptr;
        _fired.notify_all();
    }
    _due.clear();
    return wait;
}

void TimerManager::_ThreadLoop() {
    std::unique_lock lock(_lock);
    uint32_t wait = 0;
    for (;;) {
        const uint64_t seen = _generation;
        if (wait != 0)
            _wake.wait_for(lock, std::chrono::milliseconds(wait),
                           [&] { return _stop || _generation != seen; });
        if (_stop)
            return;
        wait = _FireDue(lock);
        // A timer armed at the head during the callbacks is looked at without waiting.
        if (_generation != seen)
            wait = 0;
    }
}

} // namespace cmn
