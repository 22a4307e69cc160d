/*
 * Formats log lines on the calling thread and passes them through a queue to one writer thread,
 * which hands each line to the listener and, when disk writing is on, to the current file. The
 * factories fill in the settings before _Start launches that thread, so it never sees a
 * half-configured log. Write applies the per-minute limit under _queueLock, while Flush waits
 * there until the queue is empty and no line is being delivered. Cleanups run as work items
 * holding a bare pointer to the log, so destruction ends the writer first and then waits for them.
 */
#include "log/c_debug_log.h"

#include "fs/module_path.h"
#include "fs/normalize_path.h"
#include "fs/path.h"
#include "log/line_prefix.h"
#include "os/ticks.h"
#include "os/work_item.h"
#include "text/format.h"
#include "text/utf8.h"

namespace {

constexpr wchar_t kSuspended[] = L"*** Log writing process suspended, too many messages per minute ***";
constexpr uint64_t kRateWindowSeconds = 60;

// The log whose writer thread runs here; none on every other thread.
thread_local const CDebugLog* t_writerOf = nullptr;

} // namespace

std::shared_ptr<CDebugLog> CDebugLog::CreateDefault() {
    return CreateFromSettingsFile(fs::ParentPath(fs::GetModulePath(true, false)),
                                  fs::GetModulePath(false, true));
}

std::shared_ptr<CDebugLog> CDebugLog::CreateFromSettingsFile(const std::wstring& programFolder,
                                                             const std::wstring& programName,
                                                             TickSource ticks, ILogListener* listener) {
    auto log = std::make_shared<CDebugLog>(Private{}, std::move(ticks));
    log->_listener = listener;
    log->_LoadSettings(programFolder, programName);
    log->_Start();
    return log;
}

std::shared_ptr<CDebugLog> CDebugLog::Create(const Options& options, TickSource ticks) {
    auto log = std::make_shared<CDebugLog>(Private{}, std::move(ticks));
    log->_logFolder = options.logFolderPath;
    fs::NormalizePath(log->_logFolder);
    fs::StripTrailingSeparator(log->_logFolder);
    log->_logName = options.debugLogName;
    log->_segmented = options.logSegmentSize != 0;
    log->_logSegmentSize = options.logSegmentSize;
    log->_totalBytesLimit = options.totalBytesLimit;
    log->_maxDaysKeepAlive = static_cast<uint32_t>(options.maxDaysKeepAlive);
    log->_loggingLevel = options.loggingLevel;
    log->_timeLogging = options.timeLogging;
    log->_threadIdLogging = options.threadIdLogging;
    log->_useFilesFilter = options.useFilesFilter;
    log->_entriesPerMinute = static_cast<uint32_t>(options.entriesPerMinute);
    log->_writeToDisk = options.writeToDisk;
    log->_Start();
    return log;
}

CDebugLog::CDebugLog(Private, TickSource ticks)
    : _ticks(ticks ? std::move(ticks) : TickSource(os::GetTicks)) {
    _windowEnd = _ticks() + os::SecToTicks(kRateWindowSeconds);
}

CDebugLog::~CDebugLog() {
    // Set before the writer is stopped, so that a rotation while the last lines drain queues no
    // further cleanup.
    _closing = true;
    {
        std::lock_guard lock(_queueLock);
        _stop = true;
    }
    _queueCv.notify_all();
    if (_writer.joinable())
        _writer.join();
    // Comes after the join: the writer schedules cleanups, so only now can the pending count no
    // longer grow from its side.
    WaitCleanupIdle();
}

void CDebugLog::WaitCleanupIdle() {
    std::unique_lock lock(_cleanupLock);
    _cleanupCv.wait(lock, [this] { return _cleanupPending == 0; });
}

void CDebugLog::_Start() {
    _writer = std::thread([this] { _WriterLoop(); });
}

int32_t CDebugLog::SetLoggingLevel(int32_t level) {
    return _loggingLevel.exchange(level);
}

uint32_t CDebugLog::SetEntriesPerMinute(uint32_t limit) {
    std::lock_guard lock(_queueLock);
    const uint32_t previous = _entriesPerMinute;
    _entriesPerMinute = limit;
    // A non-zero limit starts a fresh window; 0 turns counting off and leaves the old count and
    // window end as they are.
    if (limit != 0) {
        _windowCount = 0;
        _windowEnd = _ticks() + os::SecToTicks(kRateWindowSeconds);
    }
    return previous;
}

uint32_t CDebugLog::GetEntriesPerMinute() {
    std::lock_guard lock(_queueLock);
    return _entriesPerMinute;
}

void CDebugLog::WriteId(const wchar_t* id, const wchar_t* subId, const wchar_t* msg) {
    Write(Format(L"ID=%ls SUB_ID=%ls MSG=%ls", id, subId, msg));
}

void CDebugLog::Write(const std::string& utf8) {
    Write(cmn::FromUtf8(utf8));
}

void CDebugLog::Write(const char* utf8) {
    Write(cmn::FromUtf8(utf8));
}

void CDebugLog::Write(const wchar_t* text) {
    if (text)
        Write(text, std::wstring_view(text).size());
}

std::wstring CDebugLog::_FormatLine(const wchar_t* text, size_t length) const {
    std::wstring line;
    // Leaves about 200 characters for prefix and line end: a text of 800 reserves 1000, one of 801
    // reserves 1001.
    line.reserve(length > 800 ? length + 200 : 1000);
    AppendLinePrefix(line, _timeLogging, _threadIdLogging);
    line.append(text, length);
    line.append(L"\r\n");
    return line;
}

void CDebugLog::Write(const wchar_t* text, size_t length) {
    // Trailing terminators are cut, so a caller may pass a buffer length that includes them; a
    // text of nothing else writes no line.
    while (length > 0 && text[length - 1] == L'\0')
        --length;
    if (length == 0)
        return;
    std::wstring line = _FormatLine(text, length);

    bool appended = false;
    {
        std::lock_guard lock(_queueLock);
        const uint32_t limit = _entriesPerMinute;
        if (limit == 0 || _windowCount < limit) {
            _queue.push_back(std::move(line));
            appended = true;
        }
        if (limit != 0) {
            const uint64_t now = _ticks();
            uint32_t c = _windowCount;
            if (now >= _windowEnd) {
                _windowEnd = now + os::SecToTicks(kRateWindowSeconds);
                c = 0;
            }
            _windowCount = c + 1;
            // The count keeps rising past the limit, so equality holds once per window. With a
            // limit of 3, the third message is queued and followed by the notice; the fourth makes
            // the count 4 and is dropped silently.
            if (_windowCount == limit) {
                _queue.push_back(_FormatLine(kSuspended, std::size(kSuspended) - 1));
                appended = true;
            }
        }
    }
    if (appended)
        _queueCv.notify_one();
}

// _Deliver holds the same lock during the listener call, so once this returns the previous
// listener is no longer in use by the writer and gets no more lines.
void CDebugLog::SetListener(ILogListener* listener) {
    std::lock_guard lock(_listenerLock);
    _listener = listener;
}

bool CDebugLog::IsStreamEnabled(const std::wstring& id) {
    bool enabled;
    bool firstQuery;
    {
        std::lock_guard lock(_stateLock);
        const auto it = _streams.find(id);
        enabled = it != _streams.end() && it->second;
        // An id counts as reported from its first query, known or not, so its state is logged
        // once; the line is written after _stateLock is released.
        firstQuery = _reported.insert(id).second;
    }
    if (firstQuery)
        Write(L"Initialized log id: " + id + L", enabled: " + (enabled ? L"true" : L"false"));
    return enabled;
}

bool CDebugLog::SetStreamEnabled(const std::wstring& id, bool enabled) {
    std::lock_guard lock(_stateLock);
    auto [it, added] = _streams.try_emplace(id, enabled);
    // An id not set before counts as disabled: a first call with true returns false, a second one
    // returns true.
    const bool previous = !added && it->second;
    it->second = enabled;
    return previous;
}

void CDebugLog::AddNewFileCallback(std::function<void()> callback) {
    std::lock_guard lock(_stateLock);
    _newFileCallbacks.push_back(std::move(callback));
}

void CDebugLog::Flush() {
    // Called from the writer thread (a listener or new-file callback, or exit() there): waiting would be
    // waiting for itself.
    if (t_writerOf == this)
        return;
    std::unique_lock lock(_queueLock);
    // _delivering covers the line already taken off the queue but not yet written; an empty queue
    // alone would end the wait too early.
    _drainedCv.wait(
        lock, [this] { return (_writerReady && _queue.empty() && !_delivering) || !_writer.joinable(); });
}

void CDebugLog::_Deliver(const std::wstring& line) {
    {
        std::lock_guard lock(_listenerLock);
        if (_listener)
            _listener->OnLogLine(line);
    }
    if (!_writeToDisk)
        return;
    _WriteToFile(line);
    // Checked after the write, so a line is never split between files: with a segment size of
    // 1000, a count of 1000 stays and 1001 rotates. While _rotating is set, a nested call writes
    // its line without starting another rotation.
    if (!_rotating && _segmented && _byteCount > _logSegmentSize) {
        _rotating = true;
        _CloseFile();
        _OpenNewFile();
        _ScheduleCleanup();
        _rotating = false;
    }
}

void CDebugLog::_WriterLoop() {
    t_writerOf = this;
    if (_writeToDisk)
        _OpenNewFile();
    _ScheduleCleanup();
    std::unique_lock lock(_queueLock);
    _writerReady = true;
    _drainedCv.notify_all();
    for (;;) {
        // A stop request does not discard lines: the loop goes on until the queue is empty.
        _queueCv.wait(lock, [this] { return _stop || !_queue.empty(); });
        if (_queue.empty())
            break; // stop requested and everything written
        std::wstring line = std::move(_queue.front());
        _queue.pop_front();
        _delivering = true;
        // Delivery runs unlocked, so other threads can queue lines during slow file or listener
        // work.
        lock.unlock();
        _Deliver(line);
        lock.lock();
        _delivering = false;
        if (_queue.empty())
            _drainedCv.notify_all();
    }
    lock.unlock();
    if (_writeToDisk)
        _CloseFile();
    lock.lock();
    _drainedCv.notify_all();
}

void CDebugLog::_ScheduleCleanup() {
    if (_closing || _cleanupBusy)
        return;
    {
        std::lock_guard lock(_cleanupLock);
        // Counted before queueing, because the item may finish before QueueWorkItem returns; if
        // queueing fails, _CleanupDone takes the count back.
        ++_cleanupPending;
    }
    if (!os::QueueWorkItem(&CDebugLog::_CleanupItem, this))
        _CleanupDone();
}

void CDebugLog::_CleanupItem(void* context) {
    auto* log = static_cast<CDebugLog*>(context);
    log->_Cleanup();
    // Must stay the last use of log: once the count reaches 0, a waiting destructor may finish.
    log->_CleanupDone();
}

void CDebugLog::_CleanupDone() {
    std::lock_guard lock(_cleanupLock);
    --_cleanupPending;
    // Notified with the lock held, so a waiting destructor cannot see 0 and destroy the condition
    // variable before this call is through.
    _cleanupCv.notify_all();
}
