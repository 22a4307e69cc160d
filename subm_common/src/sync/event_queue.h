#pragma once

#include "error/err_info.h"
#include "sync/concurrent_queue.h"
#include "sync/event_listener.h"

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace Sync {

// An event queue with one worker thread; OnEvent queues an event for the worker.
class IEventQueue : public IEventListener {
public:
    // The worker's thread id; 0 while there is none.
    virtual uint32_t GetThreadId() = 0;
    virtual ErrInfo Start() = 0;
    virtual ErrInfo Stop(bool close) = 0;
    // Events queued and not yet taken by the worker.
    virtual size_t GetQueuedCount() = 0;
    // 0: wait without limit; above 0: deliver idleEvent after ms without events; below 0: deliver it
    // whenever the queue is empty.
    virtual void SetTimeout(int32_t ms, EventPtr idleEvent) = 0;
    virtual ErrInfo AddListener(IEventListener* listener) = 0;
    virtual ErrInfo DelListener(IEventListener* listener) = 0;
    virtual void SetThreadStartHandler(std::function<void()> handler) = 0;
    // Closes the FIFO and releases what it holds without touching the worker: later events are dropped
    // until the next Start. Returns once no OnEvent that queued before it still runs, so the owner may
    // destroy the queue then.
    virtual void Close() = 0;
};

// Delivers queued events in the order in which they were queued, each to every listener in the order
// in which the listeners were added, on its one worker thread. OnEvent may be called from any thread
// and never waits for a listener; Start, Stop and set-up come from one controlling thread, never from
// the worker. Listeners are not owned and must not add or remove listeners of this queue.
class EventQueue final : public IEventQueue {
public:
    // Waits of a positive timeout are cut to this; a longer timeout never delivers the idle event.
    static constexpr int32_t kMaxTimeoutMs = 864000000;

    // maxTimeoutMs in place of kMaxTimeoutMs (tests).
    explicit EventQueue(int32_t maxTimeoutMs = kMaxTimeoutMs) : _maxTimeoutMs(maxTimeoutMs) {}
    ~EventQueue() override;
    EventQueue(const EventQueue&) = delete;
    EventQueue& operator=(const EventQueue&) = delete;

    void OnEvent(const EventPtr& event) override;
    uint32_t GetThreadId() override { return _threadId; }
    ErrInfo Start() override;
    ErrInfo Stop(bool close) override;
    size_t GetQueuedCount() override { return _fifo.Size(); }
    void SetTimeout(int32_t ms, EventPtr idleEvent) override;
    ErrInfo AddListener(IEventListener* listener) override;
    ErrInfo DelListener(IEventListener* listener) override;
    void SetThreadStartHandler(std::function<void()> handler) override;
    void Close() override;

private:
    void _ThreadProc();
    // Waits for work as the timeout says and delivers the idle event when it is due.
    void _WaitStep();
    void _Drain();
    void _Deliver(const EventPtr& event);

    const int32_t _maxTimeoutMs;
    std::atomic<bool> _started{false};
    std::atomic<bool> _running{false};
    std::thread _thread;
    std::atomic<uint32_t> _threadId{0};
    std::mutex _wakeMutex;
    std::condition_variable _wake;
    ConcurrentQueue<EventPtr> _fifo;
    std::mutex _listenerMutex;
    std::vector<IEventListener*> _listeners;
    // Timeout and idle event are guarded by _wakeMutex.
    int32_t _timeoutMs = 0;
    EventPtr _idleEvent;
    std::function<void()> _threadStartHandler;
};

} // namespace Sync
