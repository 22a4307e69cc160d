/*
 * Passes events from any thread to one worker thread, which delivers them to the registered
 * listeners. OnEvent pushes at the front of the FIFO and wakes the worker; the worker alternates
 * between _WaitStep and _Drain, which takes from the back, until Stop clears _started. _wakeMutex
 * covers queueing and the timeout settings, _listenerMutex covers the listener list and delivery,
 * so queueing does not wait for a running listener.
 */
#include "sync/event_queue.h"

#include "platform/current_thread.h"
#include "platform/sleep.h"
#include "sync/guarded_call.h"

#include <algorithm>
#include <chrono>
#include <future>

namespace Sync {

namespace {

constexpr int kStopPollMs = 10;
constexpr const char* kThreadMethod = "Sync::EventQueue::ThreadProc";

} // namespace

EventQueue::~EventQueue() {
    Stop(false);
}

void EventQueue::OnEvent(const EventPtr& event) {
    // Pushing under the mutex keeps the event from slipping in between the worker's size check and
    // its wait, where the notification would be lost.
    std::lock_guard lock(_wakeMutex);
    _fifo.PushFront(event);
    _wake.notify_one();
}

ErrInfo EventQueue::Start() {
    ErrInfo result = ERR_INFO("Sync::EventQueue::Start");
    _fifo.SetClosed(false);
    if (_started)
        return result.SetErrStr(L"EventQueue already started");
    _started = true;
    // The worker publishes its id and running flag before Start returns.
    std::promise<void> ready;
    std::future<void> readyFuture = ready.get_future();
    _thread = std::thread([this, &ready] {
        _threadId = os::GetCurrentThreadId();
        _running = true;
        ready.set_value();
        _ThreadProc();
    });
    readyFuture.wait();
    return result;
}

ErrInfo EventQueue::Stop(bool close) {
    ErrInfo result = ERR_INFO("Sync::EventQueue::Stop");
    if (!_started)
        return result;
    // A worker joining itself would never finish, so a listener that calls Stop gets an error and
    // the queue keeps running.
    if (_threadId == os::GetCurrentThreadId())
        return result.SetErrStr(L"EventQueue cannot be stopped from its own thread");
    // Cleared before the loop below, because the worker sets _running to false only after it has
    // seen this flag false.
    _started = false;
    // Signalled without the wake mutex; the polling makes a lost signal harmless.
    while (_running) {
        _wake.notify_one();
        os::Sleep(kStopPollMs);
    }
    _thread.join();
    _threadId = 0;
    if (close)
        _fifo.SetClosed(true);
    // Discards events that arrived after the worker's last drain.
    _fifo.Clear();
    return result;
}

void EventQueue::SetTimeout(int32_t ms, EventPtr idleEvent) {
    std::lock_guard lock(_wakeMutex);
    _timeoutMs = ms;
    _idleEvent = std::move(idleEvent);
    _wake.notify_one();
}

ErrInfo EventQueue::AddListener(IEventListener* listener) {
    std::lock_guard lock(_listenerMutex);
    _listeners.push_back(listener);
    return ERR_INFO("Sync::EventQueue::AddListener");
}

ErrInfo EventQueue::DelListener(IEventListener* listener) {
    ErrInfo result = ERR_INFO("Sync::EventQueue::DelListener");
    std::lock_guard lock(_listenerMutex);
    // Removes one entry only: a listener added twice receives each event twice and needs two
    // removals.
    const auto it = std::find(_listeners.begin(), _listeners.end(), listener);
    if (it == _listeners.end())
        return result.SetErrStr(L"Can`t find listener for delete");
    _listeners.erase(it);
    return result;
}

void EventQueue::SetThreadStartHandler(std::function<void()> handler) {
    _threadStartHandler = std::move(handler);
}

void EventQueue::Close() {
    {
        // OnEvent holds the wake mutex until it no longer touches the queue.
        std::lock_guard lock(_wakeMutex);
        _fifo.SetClosed(true);
    }
    _fifo.Clear();
}

void EventQueue::_ThreadProc() {
    if (_threadStartHandler)
        RunGuarded(kThreadMethod, 0, _threadStartHandler);
    for (;;) {
        _WaitStep();
        _Drain();
        if (!_started) {
            // Whatever was queued before Stop cleared the flag is in the FIFO by now.
            _Drain();
            break;
        }
    }
    _running = false;
}

void EventQueue::_WaitStep() {
    EventPtr idle;
    {
        std::unique_lock lock(_wakeMutex);
        if (_fifo.Size() == 0 && _started) {
            const int32_t timeout = _timeoutMs;
            if (timeout == 0) {
                // Needs no predicate: after a spurious wakeup _Drain finds nothing and _ThreadProc
                // returns here.
                _wake.wait(lock);
            } else if (timeout > 0) {
                const auto limit = std::chrono::milliseconds(std::min(timeout, _maxTimeoutMs));
                // Any wakeup restarts the full period. With a maximum of 100, a timeout of 50
                // delivers the idle event after 50 ms, while 250 just waits in rounds of 100 ms.
                if (_wake.wait_for(lock, limit) == std::cv_status::timeout && timeout <= _maxTimeoutMs)
                    idle = _idleEvent;
            } else {
                idle = _idleEvent;
            }
        }
    }
    // Delivered without the wake mutex, so an idle handler may queue events.
    if (idle)
        _Deliver(idle);
}

void EventQueue::_Drain() {
    while (EventPtr event = _fifo.PopBack())
        _Deliver(event);
}

void EventQueue::_Deliver(const EventPtr& event) {
    // Held across all listeners, so DelListener on another thread returns only after a delivery in
    // progress. Each call is guarded separately, so one that throws does not keep the event from
    // the next listener.
    std::lock_guard lock(_listenerMutex);
    for (IEventListener* listener : _listeners)
        RunGuarded(kThreadMethod, event->GetId(), [&] { listener->OnEvent(event); });
}

} // namespace Sync
