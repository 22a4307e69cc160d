#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace test {

// A gate that threads wait at until another thread opens it. Open notifies under the lock, so a
// waiter that returns and destroys the gate never races with the notification.
class Gate {
public:
    static constexpr std::chrono::seconds kDeadline{60};

    void Open() {
        std::lock_guard lock(_mutex);
        _open = true;
        _cv.notify_all();
    }
    // False when the deadline passed first.
    bool Wait(std::chrono::milliseconds deadline = kDeadline) {
        std::unique_lock lock(_mutex);
        return _cv.wait_for(lock, deadline, [&] { return _open; });
    }
    bool IsOpen() {
        std::lock_guard lock(_mutex);
        return _open;
    }

private:
    std::mutex _mutex;
    std::condition_variable _cv;
    bool _open = false;
};

} // namespace test
