#include "core/sync_call.h"

namespace Core {

// Held only by the queued function: its destruction tells that the function is gone.
struct SyncCall::DropNotice {
    explicit DropNotice(std::shared_ptr<SyncCall> c) : call(std::move(c)) {}
    DropNotice(const DropNotice&) = delete;
    DropNotice& operator=(const DropNotice&) = delete;
    ~DropNotice() { call->_Drop(); }

    std::shared_ptr<SyncCall> call;
};

std::function<void()> SyncCall::MakeQueuedFunction(const std::shared_ptr<SyncCall>& call) {
    auto notice = std::make_shared<DropNotice>(call);
    return [notice] { notice->call->_Run(); };
}

bool SyncCall::WaitUntil(Clock::time_point deadline) {
    std::unique_lock lock(_mutex);
    return _changed.wait_until(lock, deadline,
                               [&] { return _state == State::Done || _state == State::Dropped; });
}

void SyncCall::GiveUp() {
    std::unique_lock lock(_mutex);
    if (_state == State::Queued) {
        _state = State::GivenUp;
        return;
    }
    _changed.wait(lock, [&] { return _state != State::Running; });
}

void SyncCall::_Run() {
    {
        std::lock_guard lock(_mutex);
        if (_state != State::Queued)
            return;
        _state = State::Running;
    }
    // Marks the end also when the function throws; the exception goes on to the hub thread's guard.
    struct EndMark {
        SyncCall* call;
        ~EndMark() { call->_SetState(State::Done); }
    } end{this};
    _func();
}

void SyncCall::_Drop() {
    std::lock_guard lock(_mutex);
    if (_state != State::Queued)
        return;
    _state = State::Dropped;
    _changed.notify_all();
}

void SyncCall::_SetState(State state) {
    std::lock_guard lock(_mutex);
    _state = state;
    _changed.notify_all();
}

} // namespace Core
