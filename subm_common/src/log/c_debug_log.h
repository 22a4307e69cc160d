#pragma once

#include "fs/ifs.h"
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

    // The program's default log, configured by the settings file beside the program.
    static std::shared_ptr<CDebugLog> CreateDefault();
    // As CreateDefault, for a program named programName in programFolder; a listener given here
    // receives every line from the first one on.
    static std::shared_ptr<CDebugLog> CreateFromSettingsFile(const std::wstring& programFolder,
                                                             const std::wstring& programName,
                                                             TickSource ticks = {},
                                                             ILogListener* listener = nullptr);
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
    // The path of the file being written; empty when none is open.
    std::wstring GetCurrentPath();
    // The pause after each deletion of the clean-up (100 ms); tests shorten it.
    void SetCleanupPauseForTest(uint32_t ms) { _cleanupPauseMs = ms; }
    // Queues a clean-up of old files now, unless one is busy.
    void ScheduleCleanupForTest() { _ScheduleCleanup(); }
    // Waits until no clean-up is queued or running.
    void WaitCleanupIdle();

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
    void _LoadSettings(const std::wstring& programFolder, const std::wstring& programName);
    void _ApplySettings(const struct LogSettings& settings);
    void _PrepareFolder();
    std::wstring _NewFilePath() const;
    void _OpenNewFile();
    void _CloseFile();
    void _WriteToFile(const std::wstring& line);
    void _WriteDirect(const std::wstring& text);
    void _WriteDirect(const wchar_t* label, const std::wstring& value);
    void _Cleanup();
    std::wstring _CleanupPattern() const;
    void _PauseAfterDeletion();

    std::mutex _listenerLock;
    ILogListener* _listener = nullptr;

    std::mutex _queueLock;
    std::condition_variable _queueCv;
    std::condition_variable _drainedCv;
    std::deque<std::wstring> _queue;
    bool _delivering = false;
    bool _writerReady = false; // the first file is open and the first clean-up scheduled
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
    std::wstring _programFolder;
    bool _folderRefused = false;
    std::atomic<uint32_t> _cleanupPauseMs{100};
    std::mutex _fileLock; // the current path, read by the clean-up
    std::wstring _currentPath;
    std::unique_ptr<fs::IFile> _file;

    std::mutex _stateLock;
    std::map<std::wstring, bool> _streams;
    std::set<std::wstring> _reported;
    std::vector<std::function<void()>> _newFileCallbacks;
};
