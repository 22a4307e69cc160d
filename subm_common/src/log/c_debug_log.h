#pragma once

#include "log/debug_log.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

// The debug log: lines are formatted on the writing thread and queued; one writer thread hands them to
// the listener and to the log files. Locks: queue, listener and state; never held together.
class CDebugLog final : public IDebugLog {
public:
    struct Options {
        std::wstring logFolderPath;
        std::wstring debugLogName;
        int64_t logSegmentSize = 1048576;
        int64_t totalBytesLimit = 31457280;
        int32_t maxDaysKeepAlive = 30;
        int32_t loggingLevel = 2;
        bool timeLogging = true;
        bool threadIdLogging = true;
        bool useFilesFilter = true;
        int32_t entriesPerMinute = 10000;
        bool writeToDisk = true;
    };
    // Performance-counter ticks; tests inject their own to move the rate window.
    using TickSource = std::function<uint64_t()>;

    static std::shared_ptr<CDebugLog> CreateDefault();
    static std::shared_ptr<CDebugLog> Create(const Options& options, TickSource ticks = {});
    ~CDebugLog() override;

    int32_t SetLoggingLevel(int32_t level) override;
    int32_t GetLoggingLevel() override { return _loggingLevel.load(std::memory_order_relaxed); }
    uint32_t SetEntriesPerMinute(uint32_t limit) override;
    uint32_t GetEntriesPerMinute() override;
    void WriteId(const wchar_t* id, const wchar_t* subId, const wchar_t* msg) override;

    void Write(const std::string& utf8) override;
    void Write(const char* utf8) override;
    void Write(const std::wstring& text) override { Write(text.data(), text.size()); }
    void Write(const wchar_t* text, size_t length) override;
    void Write(const wchar_t* text) override;

    void WriteAux(const std::string&) override {}
    void WriteAux(const char*) override {}
    void WriteAux(const std::wstring&) override {}
    void WriteAux(const wchar_t*, size_t) override {}
    void WriteAux(const wchar_t*) override {}

    void SetListener(ILogListener* listener) override;
    bool IsStreamEnabled(const std::wstring& id) override;
    bool SetStreamEnabled(const std::wstring& id, bool enabled) override;
    void AddNewFileCallback(std::function<void()> callback) override;

    // Waits until every line queued so far has been handed on. The log stays usable.
    void Flush();

private:
    struct Private {};

public:
    CDebugLog(Private, TickSource ticks);

private:
    std::wstring _FormatLine(const wchar_t* text, size_t length) const;
    void _Start();
    void _WriterLoop();
    void _Deliver(const std::wstring& line);
    void _ScheduleCleanup();
    static void _CleanupItem(void* context);
    void _CleanupDone();

    // File side; run on the writer thread.
    void _OpenNewFile();
    void _CloseFile();
    void _WriteToFile(const std::wstring& line);
    void _Cleanup();

    std::mutex _listenerLock;
    ILogListener* _listener = nullptr;

    std::mutex _queueLock;
    std::condition_variable _queueCv;
    std::condition_variable _drainedCv;
    std::deque<std::wstring> _queue;
    bool _delivering = false;
    uint32_t _entriesPerMinute = 10000;
    uint64_t _windowEnd = 0;
    uint32_t _windowCount = 0;
    bool _stop = false;

    std::thread _writer;
    std::atomic<bool> _rotating{false};
    std::atomic<bool> _closing{false};

    // Clean-up work items queued or running; the log is not destroyed under them.
    std::mutex _cleanupLock;
    std::condition_variable _cleanupCv;
    uint32_t _cleanupPending = 0;
    std::atomic<bool> _cleanupBusy{false};

    TickSource _ticks;

    std::wstring _logFolder;
    std::wstring _logName;
    bool _segmented = true;
    int64_t _logSegmentSize = 1048576;
    int64_t _totalBytesLimit = 31457280;
    uint32_t _maxDaysKeepAlive = 30;
    std::atomic<int32_t> _loggingLevel{2};
    bool _timeLogging = true;
    bool _threadIdLogging = true;
    bool _useFilesFilter = true;
    bool _writeToDisk = true;
    int64_t _byteCount = 0;

    std::mutex _stateLock;
    std::map<std::wstring, bool> _streams;
    std::set<std::wstring> _reported;
    std::vector<std::function<void()>> _newFileCallbacks;
};
