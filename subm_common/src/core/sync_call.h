#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

namespace Core {

// The wait state of one synchronous call, shared by the waiting caller and the function queued for the
// hub thread. The function runs at most once, never after the caller gave up; a queued function that
// is released without running (dropped by a closed queue, discarded by Stop) releases the caller.
class SyncCall {
public:
    using Clock = std::chrono::steady_clock;

    explicit SyncCall(std::function<void()> func) : _func(std::move(func)) {}

    // The function to queue: it runs the call, and its release without running marks the call dropped.
    static std::function<void()> MakeQueuedFunction(const std::shared_ptr<SyncCall>& call);

    // True when the call ended (ran, threw, or was dropped) before the deadline.
    bool WaitUntil(Clock::time_point deadline);
    // After a missed deadline: a call that has not started never will; a running one is waited for.
    void GiveUp();

private:
    enum class State { Queued, Running, Done, Dropped, GivenUp };
    struct DropNotice;

    void _Run();
    void _Drop();
    void _SetState(State state);

    std::function<void()> _func;
    std::mutex _mutex;
    std::condition_variable _changed;
    State _state = State::Queued;
};

} // namespace Core
