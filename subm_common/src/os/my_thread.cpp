/*
 * Runs a derived class's Run on its own thread and tracks it with flags that the controlling
 * thread polls. _starting covers the time from Start until the body takes over, and _running the
 * time until Run has ended.
 */
#include "os/my_thread.h"

#include "os/thread_priority.h"
#include "platform/current_thread.h"
#include "platform/sleep.h"

#include <exception>
#include <system_error>

namespace os {

MyThread::~MyThread() {
    _terminating = true;
    _stopping = true;
    while (_starting || _running)
        Sleep(1);
    if (_thread.joinable())
        _thread.join();
}

bool MyThread::Start(int waitMs) {
    if (_terminating)
        return false;
    if (_IsActive()) {
        if (waitMs == 0)
            return true;
        _WaitWhileActive(waitMs);
    }
    // A finished run still leaves a joinable thread object, and assigning over one would terminate
    // the process.
    if (_thread.joinable())
        _thread.join();
    // Raised before the thread exists, so a Stop right after Start already waits for it.
    _starting = true;
    try {
        _thread = std::thread(&MyThread::_ThreadProc, this);
    } catch (const std::system_error&) {
        _starting = false;
        return false;
    }
    return true;
}

void MyThread::Stop(int waitMs) {
    _stopping = true;
    while (_starting || _running)
        Sleep(waitMs);
    if (_thread.joinable())
        _thread.join();
    _stopping = false;
}

void MyThread::_WaitWhileActive(int waitMs) {
    while (_IsActive())
        Sleep(waitMs);
}

void MyThread::_ThreadProc() {
    // The priority is in place before Run begins; a refusal leaves the thread at the one it got.
    SetCurrentThreadPriorityLevel(PriorityClassLevel(_priorityClass));
    _failed = false;
    _errorText.clear();
    // Set before _starting drops, so a poller never sees both flags down in between.
    _running = true;
    _starting = false;
    try {
        _result = Run();
    } catch (const std::exception& e) {
        // An exception leaving a thread's function would end the process, so it becomes a stored
        // failure.
        _failed = true;
        _errorText = e.what();
    } catch (...) {
        _failed = true;
        _errorText = "Unrecognized exception";
    }
    _running = false;
}

} // namespace os
