/*
 * Hands callbacks from any thread to a single worker through a locked queue. Push starts the
 * worker on first use and wakes it; the loop takes one item at a time and runs it unlocked. The
 * context pointer is only passed along, so it must stay valid until its function has run.
 */
#include "os/work_item.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

namespace os {
namespace {

// The worker thread, started with the first item and joined when the process ends.
class WorkQueue {
public:
    ~WorkQueue() {
        {
            std::lock_guard lock(_mutex);
            _closing = true;
            _items.clear();
        }
        _wake.notify_all();
        // No thread exists if no item was ever pushed.
        if (_thread.joinable())
            _thread.join();
    }

    bool Push(WorkItemFunction function, void* context) {
        std::lock_guard lock(_mutex);
        if (_closing)
            return false;
        // The new thread blocks on the mutex until Push returns. Starting it before the item is
        // added means a failed start leaves nothing queued.
        if (!_thread.joinable()) {
            try {
                _thread = std::thread(&WorkQueue::_Loop, this);
            } catch (const std::system_error&) {
                return false;
            }
        }
        _items.emplace_back(function, context);
        _wake.notify_one();
        return true;
    }

private:
    void _Loop() {
        std::unique_lock lock(_mutex);
        for (;;) {
            _wake.wait(lock, [this] { return _closing || !_items.empty(); });
            if (_closing)
                return;
            const auto [function, context] = _items.front();
            _items.pop_front();
            // Released during the call, so that the function may itself queue items and other
            // threads need not wait for it.
            lock.unlock();
            function(context);
            lock.lock();
        }
    }

    std::mutex _mutex; // guards _items, _closing and _thread's start
    std::condition_variable _wake;
    std::deque<std::pair<WorkItemFunction, void*>> _items;
    bool _closing = false;
    std::thread _thread;
};

WorkQueue& GetWorkQueue() {
    static WorkQueue queue;
    return queue;
}

} // namespace

bool QueueWorkItem(WorkItemFunction function, void* context) {
    return function != nullptr && GetWorkQueue().Push(function, context);
}

} // namespace os
