#pragma once

#include <condition_variable>
#include <cstdint>
#include <list>
#include <mutex>
#include <thread>
#include <vector>

namespace cmn {

class SimpleTimer;

// The process-wide queue of armed timers and its timer thread. The thread starts with the first timer
// armed and is joined at process exit; timers still queued then are not fired. One lock guards the
// queue, the due list and the firing in progress.
class TimerManager {
public:
    static constexpr uint32_t kMinWaitMs = 10;
    static constexpr uint32_t kMaxWaitMs = 1000;

    static TimerManager& Instance();
    ~TimerManager();

    void Insert(SimpleTimer* timer, uint64_t deadline);
    void Remove(SimpleTimer* timer);
    void Detach(SimpleTimer* timer);

private:
    TimerManager();
    void _ThreadLoop();
    void _Unlink(SimpleTimer* timer);
    // Fires the timers that are due; returns the next wait in ms. Called and returns with the lock held.
    uint32_t _FireDue(std::unique_lock<std::mutex>& lock);

    std::mutex _lock;
    std::condition_variable _wake;
    std::condition_variable _fired;
    std::list<SimpleTimer*> _queue;
    std::vector<SimpleTimer*> _due;
    SimpleTimer* _current = nullptr;
    std::thread _thread;
    std::thread::id _threadId;
    bool _threadStarted = false;
    bool _stop = false;
    uint64_t _generation = 0; // bumped whenever the head of the queue may have moved earlier
};

} // namespace cmn
