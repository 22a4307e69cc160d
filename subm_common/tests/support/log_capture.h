#pragma once

#include "log/debug_log.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace test {

// Collects the lines of a log (by default the environment's) queued during the life of the object.
class LogCapture final : public ILogListener {
public:
    LogCapture();
    explicit LogCapture(std::shared_ptr<IDebugLog> log);
    // Not listening yet: hand it to a log as its first listener, then Attach the log.
    explicit LogCapture(std::nullptr_t) {}
    void Attach(std::shared_ptr<IDebugLog> log) { _log = std::move(log); }
    ~LogCapture() override;

    void OnLogLine(const std::wstring& line) override;

    std::vector<std::wstring> Lines();
    // Waits until some line holds text; false after the deadline.
    bool WaitFor(const std::wstring& text, std::chrono::milliseconds deadline = std::chrono::seconds(20));
    // Number of lines holding text, after the log has handed on everything queued so far.
    size_t Count(const std::wstring& text);
    // Waits until the log has handed on every line queued so far.
    void Sync();
    // Sync, and also waits for the log's folder cleanup (which opens the folder on a worker thread).
    void Settle();

private:
    std::shared_ptr<IDebugLog> _log;
    std::mutex _mutex;
    std::condition_variable _cv;
    std::vector<std::wstring> _lines;
};

} // namespace test
