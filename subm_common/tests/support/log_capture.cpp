/*
 * Listens to a log and keeps its lines so that tests can search them. The log calls OnLogLine,
 * which stores the line and wakes WaitFor. Count first makes the log hand on its queue, while
 * Lines and WaitFor look only at what has arrived.
 */
#include "support/log_capture.h"

#include "env/environment.h"
#include "log/c_debug_log.h"

#include <algorithm>

namespace test {

LogCapture::LogCapture() : LogCapture(GetEnvironment()->GetLog()) {}

LogCapture::LogCapture(std::shared_ptr<IDebugLog> log) : _log(std::move(log)) {
    // Lines queued before the capture began (an earlier test's) are handed on to the earlier listener.
    Sync();
    _log->SetListener(this);
}

LogCapture::~LogCapture() {
    // Detaches before the members go away. A capture made with nullptr needs Attach before this
    // point, because _log is used here.
    _log->SetListener(nullptr);
}

void LogCapture::OnLogLine(const std::wstring& line) {
    {
        std::lock_guard lock(_mutex);
        _lines.push_back(line);
    }
    _cv.notify_all();
}

std::vector<std::wstring> LogCapture::Lines() {
    std::lock_guard lock(_mutex);
    return _lines;
}

bool LogCapture::WaitFor(const std::wstring& text, std::chrono::milliseconds deadline) {
    std::unique_lock lock(_mutex);
    return _cv.wait_for(lock, deadline, [&] {
        return std::any_of(_lines.begin(), _lines.end(),
                           [&](const std::wstring& l) { return l.find(text) != std::wstring::npos; });
    });
}

void LogCapture::Sync() {
    // With no log, or one that is not a CDebugLog, this does nothing.
    if (auto* log = _log ? dynamic_cast<CDebugLog*>(_log.get()) : nullptr)
        log->Flush();
}

void LogCapture::Settle() {
    Sync();
    if (auto* log = _log ? dynamic_cast<CDebugLog*>(_log.get()) : nullptr)
        log->WaitCleanupIdle();
}

size_t LogCapture::Count(const std::wstring& text) {
    // Has to come before the lock: the flushed lines arrive through OnLogLine, which needs _mutex.
    Sync();
    std::lock_guard lock(_mutex);
    return static_cast<size_t>(std::count_if(_lines.begin(), _lines.end(), [&](const std::wstring& l) {
        return l.find(text) != std::wstring::npos;
    }));
}

} // namespace test
