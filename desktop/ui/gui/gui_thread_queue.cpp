/*
 * Gathers functions from other threads in one vector and runs them as a batch from a single queued
 * Qt event.
 */
#include "gui/gui_thread_queue.h"

#include "cmn/dcheck.h"

#include <QMetaObject>
#include <utility>

namespace BrvDesktop {

GuiThreadQueue::GuiThreadQueue() : _guiThread(std::this_thread::get_id()) {}

GuiThreadQueue::~GuiThreadQueue() = default;

void GuiThreadQueue::Run(std::function<void()> f) {
    DCHECK(f != nullptr);
    if (std::this_thread::get_id() == _guiThread) {
        f();
        return;
    }
    bool first = false;
    {
        cmn::LockGuard<cmn::Mutex> lock(_mutex);
        first = _queued.empty();
        _queued.push_back(std::move(f));
    }
    // One event for a run of queued functions; it carries nothing itself.
    if (first)
        QMetaObject::invokeMethod(this, "_runQueued", Qt::QueuedConnection);
}

void GuiThreadQueue::_runQueued() {
    std::vector<std::function<void()>> functions;
    {
        // The batch runs after the lock is released, so other threads can queue meanwhile; the
        // first of them finds the vector empty and posts a new event.
        cmn::LockGuard<cmn::Mutex> lock(_mutex);
        functions.swap(_queued);
    }
    for (const auto& f : functions)
        f();
}

} // namespace BrvDesktop
