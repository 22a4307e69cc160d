#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

namespace os {

// Base of a restartable worker thread whose body is Run. One controlling thread calls Start and Stop;
// the flags are shared with the worker thread. Stop does not make Run return: the derived class ends its
// own loop first, and calls Stop before its members go away (Stop and the destructor wait while Run runs).
class MyThread {
public:
    MyThread() = default;
    MyThread(const MyThread&) = delete;
    MyThread& operator=(const MyThread&) = delete;

    // The thread body; its result is kept in GetResult.
    virtual int32_t Run() = 0;
    // Marks the object terminating (Start then refuses) and waits, polling every 1 ms, for the thread.
    virtual ~MyThread();

    // Starts a thread that runs Run at the priority of the priority class. While an earlier run is still
    // starting, running or being stopped: waitMs 0 returns true at once without a second thread, any other
    // waitMs polls every waitMs milliseconds until it has ended. False when the object is terminating or
    // the thread cannot be created.
    bool Start(int waitMs);
    // Waits, polling every waitMs milliseconds, until the thread has ended, and releases it.
    void Stop(int waitMs);

    bool IsRunning() const { return _running; }
    // Whether the last run ended by an exception.
    bool HasFailed() const { return _failed; }
    // What the last run returned; 0 before any run, unchanged by a run that ended by an exception.
    int32_t GetResult() const { return _result; }
    // The exception text of the last run; read it only once the thread has ended.
    const std::string& GetErrorText() const { return _errorText; }

protected:
    static constexpr int32_t kDefaultPriorityClass = 3;
    // 0 to 6, idle to time-critical (PriorityClassLevel); a derived class may set it before Start.
    int32_t _priorityClass = kDefaultPriorityClass;

private:
    void _ThreadProc();
    bool _IsActive() const { return _starting || _running || _stopping; }
    void _WaitWhileActive(int waitMs);

    std::thread _thread;
    std::atomic<bool> _starting{false};
    std::atomic<bool> _running{false};
    std::atomic<bool> _stopping{false};
    std::atomic<bool> _terminating{false};
    std::atomic<bool> _failed{false};
    std::atomic<int32_t> _result{0};
    std::string _errorText; // written by the worker thread only
};

} // namespace os
