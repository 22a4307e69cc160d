#pragma once

#include "sync/event.h"
#include "sync/event_ids.h"

#include <functional>
#include <utility>

namespace Sync {

// Carries a function to be run on the hub thread. The function must not be empty.
class DoVoidFuncEvent final : public EventBase<kDoVoidFuncEventId> {
public:
    explicit DoVoidFuncEvent(std::function<void()> func) : _func(std::move(func)) {}

    const std::function<void()>& GetFunc() const { return _func; }

private:
    const std::function<void()> _func;
};

} // namespace Sync
