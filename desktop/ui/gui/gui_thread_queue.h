#pragma once

#include "cmn/mutex.h"
#include "cmn/thread_annotations.h"

#include <QObject>
#include <functional>
#include <thread>
#include <vector>

namespace BrvDesktop {

// Runs functions on the thread that created it (the GUI thread), in the order they were handed over.
// Run may be called from any thread: on the GUI thread the function runs at once, elsewhere it is queued
// and runs in the GUI thread's Qt event loop (functions queued before the loop exists wait for it).
// The functions travel under our own lock, so whatever they carry is seen whole on the GUI thread; the
// Qt event only says that something is queued. Functions still queued when the object goes are dropped.
class GuiThreadQueue : public QObject {
    Q_OBJECT
public:
    GuiThreadQueue();
    ~GuiThreadQueue() override;

    // f must not be empty.
    void Run(std::function<void()> f);

private slots:
    void _runQueued();

private:
    const std::thread::id _guiThread;
    cmn::Mutex _mutex;
    std::vector<std::function<void()>> _queued GUARDED_BY(_mutex);
};

} // namespace BrvDesktop
