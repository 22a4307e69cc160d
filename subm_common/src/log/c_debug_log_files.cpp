/*
 * Keeps the log's state and files on disk in step: _LoadSettings reads or creates the settings
 * file, _ApplySettings copies it into the members, and _PrepareFolder settles where files may go.
 * After that a file's life runs from _OpenNewFile through _WriteToFile to _CloseFile, with
 * _byteCount following its size. _Cleanup deletes old files by total size, then by age, and learns
 * from _currentPath, shared under _fileLock, which file to spare. Segment names tie the parts
 * together: _NewFilePath builds them, _CleanupPattern matches them and _Cleanup reads the date
 * back out of them.
 */
#include "cmn/build_info.h"
#include "cmn/date_time.h"
#include "dir/dir_listing.h"
#include "dir/whole_file.h"
#include "fs/fs_holder.h"
#include "fs/normalize_path.h"
#include "fs/path.h"
#include "log/c_debug_log.h"
#include "log/log_settings.h"
#include "os/temp_folder.h"
#include "platform/private_folder.h"
#include "platform/system_error_text.h"
#include "text/utf8.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cwchar>
#include <regex>
#include <thread>

// The log's files on disk: the settings file, segment files with header and end line, and the clean-up
// of old segments.

namespace {

constexpr wchar_t kSettingsSuffix[] = L".log_settings.json";
constexpr wchar_t kEndLine[] = L"-------------------------<<< END LOG >>>-------------------------";
// Counts label and value together, but not the prefix that _FormatLine may add.
constexpr size_t kLabelledLineChars = 99;
// Date, blank, time of day and ".log" at the end of a segment name.
constexpr size_t kSegmentTailChars = 27;

// The refusals of a folder that exists but is not ours to use (a link, not a folder, another user's).
bool IsTakenFolder(uint32_t code) {
    // Other codes, such as EACCES or ENOSPC, get no fallback folder and end in a log without
    // files.
    return code == ELOOP || code == ENOTDIR || code == EPERM;
}

// Puts a backslash before each character that has a meaning in a regex, so "my.app" becomes
// "my\.app" and its dot no longer matches any character.
std::wstring EscapeForRegex(const std::wstring& text) {
    std::wstring out;
    for (wchar_t c : text) {
        if (std::wcschr(L"\\^$.|?*+()[]{}", c))
            out.push_back(L'\\');
        out.push_back(c);
    }
    return out;
}

} // namespace

// The name and folder are set first because the later steps build paths and header lines from
// them; _PrepareFolder comes last because it needs the _logFolder that _ApplySettings derives.
void CDebugLog::_LoadSettings(const std::wstring& programFolder, const std::wstring& programName) {
    fs::FSHolder holder;
    _programFolder = programFolder;
    _logName = programName;
    std::wstring path = fs::JoinPath(programFolder, programName + kSettingsSuffix);
    fs::NormalizePath(path);

    LogSettings settings;
    // Set before the file is read, so the temp folder serves a newly written file, an unreadable
    // one and one without a folder entry.
    settings.logFolderPath = fs::GetTempFolder();
    std::string text;
    // Reports of this log's own set-up go straight to its queue: the environment may be in the making.
    ErrInfo read = fs::ReadWholeFile(path, text);
    read.SetChecked();
    // A missing file is created with the defaults and read again, so both cases take the same
    // parsing path. If it cannot be created, the second read gives ENOENT too, and the defaults
    // apply without a report.
    if (!read.IsOk() && read.GetErrCode() == ENOENT) {
        fs::WriteFileDurably(path, LogSettingsText(settings)).SetChecked();
        read = fs::ReadWholeFile(path, text);
        read.SetChecked();
    }
    if (read.IsOk() && !ReadLogSettings(text, settings))
        Write(L"Log settings file cannot be parsed, defaults are used: " + path);
    else if (!read.IsOk() && read.GetErrCode() != ENOENT)
        Write(L"Log settings file cannot be read, defaults are used:" + read.ToString(true));
    _ApplySettings(settings);
    _PrepareFolder();
}

void CDebugLog::_ApplySettings(const LogSettings& s) {
    // With folder "/tmp" and name "app" this gives "/tmp/app.logs".
    _logFolder = fs::WithTrailingSeparator(s.logFolderPath) + _logName + L".logs";
    fs::NormalizePath(_logFolder);
    fs::StripTrailingSeparator(_logFolder);
    _logSegmentSize = s.logSegmentSize;
    // A segment size of 0 means one file that grows across runs instead of a new file per segment.
    _segmented = s.logSegmentSize != 0;
    _totalBytesLimit = s.totalBytesLimit;
    _maxDaysKeepAlive = s.maxDaysKeepAlive;
    _loggingLevel = s.loggingLevel;
    _timeLogging = s.timeLogging;
    _threadIdLogging = s.threadIdLogging;
    _useFilesFilter = s.useFilesFilter;
    _entriesPerMinute = s.entriesPerMinute;
    _writeToDisk = s.writeToDisk;
    std::lock_guard lock(_stateLock);
    for (const auto& entry : s.logStates)
        _streams[entry.id] = entry.enabled;
}

// The default log's folder is its own: made private, and refused when it is a link or another user's.
// A folder that someone else made first gives way to one in the user's private place.
void CDebugLog::_PrepareFolder() {
    const uint32_t code = os::EnsurePrivateFolder(_logFolder);
    if (code == 0)
        return;
    const std::wstring reason = L" (" + os::GetSystemErrorText(static_cast<int>(code)) + L")";
    // An empty fallback covers two cases: the code was no taken folder, or no private folder could
    // be had.
    const std::wstring fallback =
        IsTakenFolder(code) ? os::EnsureUserPrivateFolder(_logName + L".logs") : L"";
    if (fallback.empty()) {
        // _OpenNewFile checks this flag and leaves _file null, and _WriteToFile then drops its
        // lines.
        _folderRefused = true;
        Write(L"Log folder refused, no log files are written: " + _logFolder + reason);
        return;
    }
    const std::wstring text =
        L"Log folder refused: " + _logFolder + reason + L"; log files go to " + fallback;
    std::fprintf(stderr, "%s\n", cmn::ToUtf8(text).c_str());
    Write(text);
    _logFolder = fallback;
}

std::wstring CDebugLog::GetCurrentPath() {
    // Returns a copy, since the writer may change the string once the lock is released. A call
    // made during _OpenNewFile waits until the open has succeeded or failed.
    std::lock_guard lock(_fileLock);
    return _currentPath;
}

// Gives "app.log" for a single file and a name like "app-2024-05-07 09_03_04.015.log" for a
// segment. Year first and fixed widths make the order of names the order of time, which _Cleanup
// needs.
std::wstring CDebugLog::_NewFilePath() {
    if (!_segmented)
        return fs::JoinPath(_logFolder, _logName + L".log");
    cmn::DateTime stamp;
    stamp.SetLocalNow();
    // A segment of this run is never replaced: a second rotation within one millisecond (or after the
    // clock went back) takes the millisecond after the last segment's.
    if (!stamp.IsAfter(_lastSegmentTime)) {
        // If the last segment was at 10_00_00.500 and the clock now says 09_59_59.900, the new one
        // is named 10_00_00.501.
        stamp = _lastSegmentTime;
        stamp.AddMillisecond();
    }
    _lastSegmentTime = stamp;
    wchar_t date[cmn::DateTime::kTextSize];
    wchar_t time[cmn::DateTime::kTextSize];
    stamp.FormatDate(date, L'-');
    stamp.FormatTime(time, L'_');
    return fs::JoinPath(_logFolder, _logName + L"-" + date + L" " + time + L".log");
}

// Expects the previous file to be closed by _CloseFile already; replacing _file here would drop it
// without its end line.
void CDebugLog::_OpenNewFile() {
    _byteCount = 0;
    if (_folderRefused)
        return;
    fs::FSHolder holder;
    const std::wstring path = _NewFilePath();
    const uint32_t flags = fs::OpenFlags::kWrite | (_segmented ? fs::OpenFlags::kTruncate : 0);
    {
        // Named before it exists, so that a clean-up never sees the new segment as an old one.
        std::lock_guard lock(_fileLock);
        _currentPath = path;
        _file = fs::GetFS().OpenFile(path, flags);
        // With the path cleared, GetCurrentPath reports no open file, and lines are dropped until
        // a later open succeeds.
        if (!_file) {
            _currentPath.clear();
            return;
        }
    }
    // A single file keeps its old contents, so writing goes on at its end and the count starts at
    // its present size, not at 0.
    uint64_t end = 0;
    if (!_segmented && _file->Seek(0, 2, end))
        _byteCount = static_cast<int64_t>(end);
    // The header skips the queue, so it stands before lines still waiting there, and its bytes
    // count towards the segment.
    _WriteDirect(L"------------------------<<< BUILD VER >>>------------------------");
    _WriteDirect(cmn::BuildFullInfo());
    _WriteDirect(L"----------------------<<< LOG PARAMETERS >>>---------------------");
    _WriteDirect(L"App Folder Path : ", _programFolder);
    _WriteDirect(L"Log Folder Path : ", _logFolder);
    _WriteDirect(L"Debug Log Name  : ", _logName);
    _WriteDirect(L"Max days to keep files     : ", std::to_wstring(_maxDaysKeepAlive));
    _WriteDirect(L"Max total bytes in files   : ", std::to_wstring(static_cast<uint64_t>(_totalBytesLimit)));
    _WriteDirect(L"Max bytes per log file     : ", std::to_wstring(static_cast<uint64_t>(_logSegmentSize)));
    _WriteDirect(L"Max log records per minute : ", std::to_wstring(_entriesPerMinute));
    _WriteDirect(L"------------------------<<< BEGIN LOG >>>------------------------");
    std::vector<std::function<void()>> callbacks;
    {
        // The callbacks run on a copy, outside the lock: one that called back into a method taking
        // _stateLock would otherwise deadlock.
        std::lock_guard lock(_stateLock);
        callbacks = _newFileCallbacks;
    }
    for (auto& callback : callbacks)
        callback();
}

void CDebugLog::_CloseFile() {
    if (!_file)
        return;
    // Must come before the reset, because _WriteToFile ignores lines once _file is null.
    _WriteDirect(kEndLine);
    _file->Flush();
    std::lock_guard lock(_fileLock);
    _file.reset();
    // From here on a clean-up may treat the closed file as an old one.
    _currentPath.clear();
}

void CDebugLog::_WriteToFile(const std::wstring& line) {
    if (!_file)
        return;
    const std::string bytes = cmn::ToUtf8(line);
    // Sizes are in UTF-8 bytes, not characters, and only the bytes reported as written are
    // counted.
    uint32_t done = 0;
    _file->Write(bytes.data(), static_cast<uint32_t>(bytes.size()), done);
    _byteCount += done;
}

void CDebugLog::_WriteDirect(const std::wstring& text) {
    _WriteToFile(_FormatLine(text.data(), text.size()));
}

// Cuts long values: "App Folder Path : " takes 18 characters, which leaves 81 for the path.
void CDebugLog::_WriteDirect(const wchar_t* label, const std::wstring& value) {
    std::wstring text = label + value;
    if (text.size() > kLabelledLineChars)
        text.resize(kLabelledLineChars);
    _WriteDirect(text);
}

// For "app" this matches "app-2024-05-07 09_03_04.015.log" but not "app.log". A change to the
// names in _NewFilePath must be made here too.
std::wstring CDebugLog::_CleanupPattern() const {
    return L"^" + EscapeForRegex(_logName) + L"(-[0-9]+)+ ([0-9]{2}_)+[0-9]{2}\\.[0-9]{3}\\.log$";
}

void CDebugLog::_PauseAfterDeletion() {
    std::this_thread::sleep_for(std::chrono::milliseconds(_cleanupPauseMs.load()));
}

// _closing is tested first, so a closing log does not set the busy flag. The exchange lets one
// clean-up in and turns a second away at once.
void CDebugLog::_Cleanup() {
    if (_closing || _cleanupBusy.exchange(true))
        return;
    std::shared_ptr<Dir::PathMap> listed =
        _useFilesFilter ? Dir::DirMapRegex(_logFolder, _CleanupPattern(), Dir::kFiles).GetResult()
                        : Dir::DirMap(_logFolder, Dir::kFiles).GetResult();
    // The file being written is never deleted (Linux would unlink it under the writer).
    const std::wstring current = GetCurrentPath();
    // Both passes rely on the listing's ascending path order, which puts the oldest segments
    // first. With the filter off, other files in the folder take part as well.
    std::vector<std::pair<std::wstring, uint64_t>> files;
    for (const auto& [path, description] : *listed) {
        if (path != current)
            files.emplace_back(path, description.size);
    }
    uint64_t sum = 0;
    for (const auto& f : files)
        sum += f.second;
    fs::FSHolder holder;
    size_t next = 0;
    if (_totalBytesLimit != 0) {
        // A negative limit becomes a huge unsigned number, so in effect this pass deletes nothing.
        const auto limit = static_cast<uint64_t>(_totalBytesLimit);
        // With a limit of 31457280 and 32 files of 1048576 bytes, two are deleted; the sum then
        // equals the limit and the loop stops. The size is subtracted whatever the deletion's
        // outcome, so a file that stays is passed over.
        while (!_closing && next < files.size() && limit < sum) {
            fs::GetFS().DeleteFile(files[next].first);
            sum -= files[next].second;
            ++next;
            _PauseAfterDeletion();
        }
    }
    if (_maxDaysKeepAlive != 0 && !_closing) {
        cmn::DateTime today;
        today.SetLocalNow();
        // Signed 64-bit arithmetic lets the limit go below zero when the days to keep exceed
        // today's number. If today is day 1000 and 30 days are kept, day 969 goes and day 970
        // stays.
        const int64_t limit = static_cast<int64_t>(today.DayNumber()) - _maxDaysKeepAlive;
        // Goes on where the size pass stopped. The date is the first 10 of the last 27 characters
        // (10 + 1 + 12 + 4); a name without one, or a date recent enough, ends the pass, as later
        // names are taken to be newer.
        for (; !_closing && next < files.size(); ++next) {
            const std::wstring& path = files[next].first;
            cmn::DateTime dated{};
            if (path.size() < kSegmentTailChars ||
                !dated.ParseDate(std::wstring_view(path).substr(path.size() - kSegmentTailChars, 10), L'-') ||
                static_cast<int64_t>(dated.DayNumber()) >= limit)
                break;
            fs::GetFS().DeleteFile(path);
            _PauseAfterDeletion();
        }
    }
    // A return added between the exchange and this line would leave the flag set and block later
    // clean-ups.
    _cleanupBusy = false;
}
