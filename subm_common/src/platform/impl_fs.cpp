/*
 * Implements the file system's operations on POSIX calls. The narrow-string overloads convert to
 * wide strings and call the wide ones, which clear the thread's error, convert the path to UTF-8
 * for the system and record the outcome through _SetError or _Result. OpenFile turns the flags
 * into a CreationRule, opens by that rule and wraps the descriptor in an implFile; FindFirst does
 * the same with a directory stream and an implFileFinder. Both kinds of object are entered in
 * _table, which the destructor empties to detach those still open.
 */
#include "platform/impl_fs.h"

#include "fs/path.h"
#include "platform/file_copy.h"
#include "platform/file_status.h"
#include "platform/impl_file.h"
#include "platform/impl_file_finder.h"
#include "text/utf8.h"

#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

namespace fs {

namespace {

// The last error of the calling thread, with the file system it belongs to.
struct ThreadError {
    const implFS* owner = nullptr;
    uint32_t code = 0;
};
// One slot per thread serves all implFS objects. The owner keeps them apart: after a failure on
// one object and a call on another, the first reads 0 again.
thread_local ThreadError t_lastError;

constexpr mode_t kNewFileMode = 0666;
constexpr mode_t kReadOnlyFileMode = 0444;
constexpr mode_t kNewDirectoryMode = 0777;
constexpr mode_t kWriteBits = S_IWUSR | S_IWGRP | S_IWOTH;
// Opens of "open or create" that find the file gone, then present, again and again, give up waiting
// for the race to settle and create through the plain open.
constexpr int kCreateAttempts = 3;

enum class CreationRule { MustExist, MustExistEmpty, CreateNew, CreateOrEmpty, OpenOrCreate };

// The order of the tests decides between conflicting flags. Read-only access always needs an
// existing file, whatever else is set; after that kExisting wins over kCreateNew, and kCreateNew
// over kTruncate.
CreationRule RuleOf(uint32_t flags) {
    if ((flags & OpenFlags::kReadWrite) == OpenFlags::kRead)
        return CreationRule::MustExist;
    if ((flags & OpenFlags::kExisting) != 0)
        return (flags & OpenFlags::kTruncate) != 0 ? CreationRule::MustExistEmpty : CreationRule::MustExist;
    if ((flags & OpenFlags::kCreateNew) != 0)
        return CreationRule::CreateNew;
    if ((flags & OpenFlags::kTruncate) != 0)
        return CreationRule::CreateOrEmpty;
    return CreationRule::OpenOrCreate;
}

int AccessOf(uint32_t flags) {
    switch (flags & OpenFlags::kReadWrite) {
    case OpenFlags::kRead:
        return O_RDONLY;
    case OpenFlags::kWrite:
        return O_WRONLY;
    default:
        return O_RDWR;
    }
}

struct Opened {
    int fd = -1;
    // Holds errno as taken right after the failing call, before later clean-up can change it.
    int error = 0;
    bool existed = false;
};

// Opens an existing file or creates a new one, telling which happened.
Opened OpenOrCreate(const char* path, int flags, mode_t mode) {
    // Plain O_CREAT cannot tell whether the file was already there, so the two cases are tried
    // apart: first open without creating, then create with O_EXCL. ENOENT followed by EEXIST means
    // that another process created the file in between, and the next round should find it.
    for (int attempt = 0; attempt < kCreateAttempts; ++attempt) {
        const int fd = open(path, flags);
        if (fd >= 0)
            return {fd, 0, true};
        if (errno != ENOENT)
            return {-1, errno, false};
        const int created = open(path, flags | O_CREAT | O_EXCL, mode);
        if (created >= 0)
            return {created, 0, false};
        if (errno != EEXIST)
            return {-1, errno, false};
    }
    // A name that exists for O_EXCL but not for a plain open, such as a dangling symbolic link.
    const int fd = open(path, flags | O_CREAT, mode);
    // This open follows a dangling link and creates its target. It cannot tell who created the
    // file, so existed is reported as false.
    return fd >= 0 ? Opened{fd, 0, false} : Opened{-1, errno, false};
}

Opened OpenByRule(const char* path, CreationRule rule, int access, mode_t mode) {
    const int flags = access | O_CLOEXEC;
    int fd = -1;
    switch (rule) {
    case CreationRule::MustExist:
        fd = open(path, flags);
        break;
    case CreationRule::MustExistEmpty:
        fd = open(path, flags | O_TRUNC);
        break;
    case CreationRule::CreateNew:
        fd = open(path, flags | O_CREAT | O_EXCL, mode);
        break;
    case CreationRule::CreateOrEmpty:
        // O_TRUNC goes along with both kinds of open: it empties a file that exists and means
        // nothing for a new one.
        return OpenOrCreate(path, flags | O_TRUNC, mode);
    case CreationRule::OpenOrCreate:
        return OpenOrCreate(path, flags, mode);
    }
    return fd >= 0 ? Opened{fd, 0, rule == CreationRule::CreateNew ? false : true} : Opened{-1, errno, false};
}

// A directory opened for reading is refused: files only.
int RefuseDirectory(Opened& opened) {
    struct stat st {};
    // Opening a directory for writing already fails in open with EISDIR, but reading is allowed
    // there, so the type is checked on the descriptor. Setting fd to -1 tells OpenFile that
    // nothing is left to close.
    if (fstat(opened.fd, &st) != 0 || !S_ISDIR(st.st_mode))
        return 0;
    close(opened.fd);
    opened.fd = -1;
    return EISDIR;
}

} // namespace

implFS::~implFS() {
    // The table lock is not held while the objects close.
    for (OsFileHandle* object : _table.TakeAll())
        object->Detach();
}

bool implFS::_SetError(int code) const {
    // Returns true exactly for code 0, so callers can record an outcome and return it in one
    // statement.
    t_lastError = {this, static_cast<uint32_t>(code)};
    return code == 0;
}

bool implFS::_Result(int systemCallResult) const {
    // errno is read here, while the temporary path string in the caller's expression is still
    // alive, so freeing that string cannot disturb it.
    return _SetError(systemCallResult == 0 ? 0 : errno);
}

uint32_t implFS::GetLastError() const {
    return t_lastError.owner == this ? t_lastError.code : 0;
}

bool implFS::DeleteFile(const std::string& path) {
    return DeleteFile(cmn::FromUtf8(path));
}

bool implFS::DeleteFile(const std::wstring& path) {
    _SetError(0);
    return _Result(unlink(cmn::ToUtf8Strict(path).c_str()));
}

bool implFS::CopyFile(const std::wstring& from, const std::wstring& to, bool failIfExists) {
    _SetError(0);
    return _SetError(
        posix::CopyFileContents(cmn::ToUtf8Strict(from), cmn::ToUtf8Strict(to), failIfExists, false));
}

bool implFS::MoveFile(const std::string& from, const std::string& to, uint32_t flags) {
    return MoveFile(cmn::FromUtf8(from), cmn::FromUtf8(to), flags);
}

bool implFS::MoveFile(const std::wstring& from, const std::wstring& to, uint32_t flags) {
    _SetError(0);
    if ((flags & MoveFlags::kDelayUntilReboot) != 0)
        return _SetError(EINVAL);
    const std::string source = cmn::ToUtf8Strict(from);
    const std::string target = cmn::ToUtf8Strict(to);
    const bool replace = (flags & MoveFlags::kReplaceExisting) != 0;
    const bool durable = (flags & MoveFlags::kWriteThrough) != 0;
    // rename silently replaces the target. With RENAME_NOREPLACE the kernel checks and renames in
    // one step and gives EEXIST, so no file can appear between a check and the rename.
    const int renamed = replace
                            ? rename(source.c_str(), target.c_str())
                            : renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE);
    int result = renamed == 0 ? 0 : errno;
    // rename cannot cross file systems and reports EXDEV; with kCopyAllowed the move becomes a
    // copy followed by removal of the source. The copy refuses an existing target unless replacing
    // was asked for, and with durable it is on disk before the source goes. If only the removal
    // fails, both files remain and the call reports the error.
    if (result == EXDEV && (flags & MoveFlags::kCopyAllowed) != 0) {
        result = posix::CopyFileContents(source, target, !replace, durable);
        if (result == 0 && unlink(source.c_str()) != 0)
            result = errno;
    }
    if (result == 0 && durable) {
        // The target's directory is flushed first, so the new name is on disk before the removal
        // of the old one is forced there. A failure here is reported although the move itself has
        // taken place.
        result = posix::SyncParentDirectory(target);
        if (result == 0)
            result = posix::SyncParentDirectory(source);
    }
    return _SetError(result);
}

bool implFS::CreateDirectory(const std::string& path) {
    return CreateDirectory(cmn::FromUtf8(path));
}

bool implFS::CreateDirectory(const std::wstring& path) {
    _SetError(0);
    return _Result(mkdir(cmn::ToUtf8Strict(path).c_str(), kNewDirectoryMode));
}

bool implFS::RemoveDirectory(const std::string& path) {
    return RemoveDirectory(cmn::FromUtf8(path));
}

bool implFS::RemoveDirectory(const std::wstring& path) {
    _SetError(0);
    return _Result(rmdir(cmn::ToUtf8Strict(path).c_str()));
}

bool implFS::SetFileAttributes(const std::string& path, uint32_t attributes) {
    return SetFileAttributes(cmn::FromUtf8(path), attributes);
}

bool implFS::SetFileAttributes(const std::wstring& path, uint32_t attributes) {
    _SetError(0);
    const std::string target = cmn::ToUtf8Strict(path);
    struct stat st {};
    if (stat(target.c_str(), &st) != 0)
        return _SetError(errno);
    // Read-only is the absence of every write permission bit; clearing it gives the owner write access.
    const bool readOnly = (attributes & SystemAttributes::kReadOnly) != 0;
    const bool isReadOnly = (st.st_mode & kWriteBits) == 0;
    // Nothing to change counts as success, with the error already cleared, and spares a chmod that
    // only the owner or a privileged user may do.
    if (readOnly == isReadOnly)
        return true;
    // Setting read-only turns 0664 into 0444; clearing it turns 0444 into 0644, so group and
    // others do not get their write bits back.
    const mode_t mode = readOnly ? (st.st_mode & ~kWriteBits) : (st.st_mode | S_IWUSR);
    return _Result(chmod(target.c_str(), mode & 07777));
}

uint32_t implFS::GetFileAttributes(const std::string& path) {
    return GetFileAttributes(cmn::FromUtf8(path));
}

uint32_t implFS::GetFileAttributes(const std::wstring& path) {
    _SetError(0);
    struct stat st {};
    if (stat(cmn::ToUtf8Strict(path).c_str(), &st) != 0) {
        _SetError(errno);
        return SystemAttributes::kInvalid;
    }
    return posix::SystemAttributesOfMode(st.st_mode);
}

std::unique_ptr<IFile> implFS::OpenFile(const std::string& path, uint32_t flags, uint32_t attributes) {
    return OpenFile(cmn::FromUtf8(path), flags, attributes);
}

std::unique_ptr<IFile> implFS::OpenFile(const std::wstring& path, uint32_t flags, uint32_t attributes) {
    // With neither read nor write access asked for, the call returns null and leaves the thread's
    // last error as it was.
    if ((flags & OpenFlags::kReadWrite) == 0)
        return nullptr;
    _SetError(0);
    // Sharing is not enforced: no caller depends on being refused by another open.
    const CreationRule rule = RuleOf(flags);
    // The mode matters only when the file is created. A new 0444 file can still be written through
    // this descriptor, because permissions are checked at later opens.
    const bool readOnly = (ToSystemAttributesOnCreate(attributes) & SystemAttributes::kReadOnly) != 0;
    Opened opened = OpenByRule(cmn::ToUtf8Strict(path).c_str(), rule, AccessOf(flags),
                               readOnly ? kReadOnlyFileMode : kNewFileMode);
    if (opened.fd >= 0)
        opened.error = RefuseDirectory(opened);
    if (opened.fd < 0) {
        _SetError(opened.error);
        return nullptr;
    }
    std::unique_ptr<implFile> file(new (std::nothrow) implFile(_table, opened.fd));
    if (file == nullptr) {
        close(opened.fd);
        _SetError(kNoMemory);
        return nullptr;
    }
    // From here the implFile owns the descriptor, so returning null closes it through the
    // destructor; the explicit close above is needed only where no object was made.
    if (!file->EnterTable()) {
        _SetError(kNoMemory);
        return nullptr;
    }
    const bool tellsExistence = rule == CreationRule::CreateOrEmpty || rule == CreationRule::OpenOrCreate;
    // A successful open can carry EEXIST as the file's own code, to say that the file was there
    // before. It is set only for the two rules where either outcome is possible, and the file
    // system's last error stays 0.
    file->SetOpenResult(tellsExistence && opened.existed ? EEXIST : 0);
    return file;
}

std::unique_ptr<IFileFinder> implFS::FindFirst(const std::string& directory, FileInfoA& info) {
    FileInfoW wide;
    std::unique_ptr<IFileFinder> finder = FindFirst(cmn::FromUtf8(directory), wide);
    // info is filled only on success; wide holds nothing useful otherwise.
    if (finder != nullptr)
        implFileFinder::CopyInfo(wide, info);
    return finder;
}

std::unique_ptr<IFileFinder> implFS::FindFirst(const std::wstring& directory, FileInfoW& info) {
    _SetError(0);
    // An empty directory (also an unconvertible UTF-8 one) names nothing, not the root.
    if (directory.empty() || directory == std::wstring(1, L'\0')) {
        _SetError(ENOENT);
        return nullptr;
    }
    const std::wstring searchText = WithTrailingSeparator(directory);
    DIR* stream = opendir(cmn::ToUtf8Strict(searchText).c_str());
    if (stream == nullptr) {
        _SetError(errno);
        return nullptr;
    }
    std::unique_ptr<implFileFinder> finder(new (std::nothrow) implFileFinder(_table, stream, searchText));
    if (finder == nullptr) {
        closedir(stream);
        _SetError(kNoMemory);
        return nullptr;
    }
    if (!finder->EnterTable()) {
        _SetError(kNoMemory);
        return nullptr;
    }
    // The first entry is fetched at once, so a returned finder always comes with a filled info. On
    // failure the code must be taken before the return destroys the finder and closes its stream.
    if (!finder->FindNext(info)) {
        _SetError(static_cast<int>(finder->GetLastError()));
        return nullptr;
    }
    return finder;
}

} // namespace fs
