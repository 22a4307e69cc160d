#pragma once

#include "sync/event.h"

#include <cstdint>
#include <functional>

namespace Sync {

// Receives events; which thread calls OnEvent is up to the sender.
class IEventListener {
public:
    virtual void OnEvent(const EventPtr& event) = 0;
    virtual ~IEventListener() = default;
};

// A handler of one event id; it gets the event as a constant reference.
using EventHandler = std::function<void(const Event&)>;

// Takes handlers by event id. There are no handles: handlers cannot be removed one by one.
class IEventSubscribe {
public:
    virtual ~IEventSubscribe() = default;
    virtual void Subscribe(uint32_t eventId, EventHandler handler) = 0;
};

// Send runs the handlers at once on the calling thread; Post queues the event for the hub thread.
class IEventSender {
public:
    virtual ~IEventSender() = default;
    virtual void Send(const EventPtr& event) = 0;
    virtual void Post(const EventPtr& event) = 0;
};

} // namespace Sync
