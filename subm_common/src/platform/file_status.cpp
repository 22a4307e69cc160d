/*
 * Turns what the kernel reports about a file into the layer's FileDescription, and flushes
 * directory entries to disk. QueryStatus picks the lookup flags and asks statx through
 * QueryWithFlags, which falls back to fstatat on kernels without statx. Both routes share Describe
 * for attributes and size, so they differ only in the creation time.
 */
#include "platform/file_status.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs::posix {

namespace {

FileTime ToFileTime(const statx_timestamp& t) {
    return {static_cast<int64_t>(t.tv_sec), static_cast<int32_t>(t.tv_nsec)};
}

FileTime ToFileTime(const timespec& t) {
    return {static_cast<int64_t>(t.tv_sec), static_cast<int32_t>(t.tv_nsec)};
}

void Describe(uint32_t mode, uint64_t size, FileDescription& out) {
    out.attributes = FromSystemAttributes(SystemAttributesOfMode(mode));
    out.size = S_ISDIR(mode) ? 0 : size;
}

int QueryWithStat(int dirFd, const char* name, int flags, FileDescription& out) {
    struct stat st {};
    if (fstatat(dirFd, name, &st, flags) != 0)
        return errno;
    Describe(st.st_mode, static_cast<uint64_t>(st.st_size), out);
    // struct stat has no creation time, so this route leaves it at its default value.
    out.creationTime = {};
    out.lastAccessTime = ToFileTime(st.st_atim);
    out.lastWriteTime = ToFileTime(st.st_mtim);
    return 0;
}

int QueryWithFlags(int dirFd, const char* name, int flags, FileDescription& out) {
    struct statx stx {};
    if (statx(dirFd, name, flags, STATX_BASIC_STATS | STATX_BTIME, &stx) != 0) {
        if (errno == ENOSYS)
            return QueryWithStat(dirFd, name, flags, out);
        return errno;
    }
    Describe(stx.stx_mode, stx.stx_size, out);
    // A file system may not record a birth time; the returned mask tells whether stx_btime was
    // filled in.
    out.creationTime = (stx.stx_mask & STATX_BTIME) != 0 ? ToFileTime(stx.stx_btime) : FileTime{};
    out.lastAccessTime = ToFileTime(stx.stx_atime);
    out.lastWriteTime = ToFileTime(stx.stx_mtime);
    return 0;
}

} // namespace

int QueryStatus(int dirFd, const char* name, FileDescription& out) {
    const int dir = dirFd < 0 ? AT_FDCWD : dirFd;
    const int emptyPath = name[0] == '\0' ? AT_EMPTY_PATH : 0;
    const int result = QueryWithFlags(dir, name, emptyPath, out);
    // ENOENT can mean a missing name or a link whose target is missing. The second query does not
    // follow links, so it succeeds for the dangling link and gives ENOENT again when nothing is
    // there.
    if (result != ENOENT || emptyPath != 0)
        return result;
    return QueryWithFlags(dir, name, AT_SYMLINK_NOFOLLOW, out);
}

uint32_t SystemAttributesOfMode(uint32_t mode) {
    uint32_t attributes = 0;
    if (S_ISDIR(mode))
        attributes |= SystemAttributes::kDirectory;
    // One write bit of any class is enough to count as writable: 0644 gives kNormal, 0444 gives
    // kReadOnly, and a directory with 0555 gives both kDirectory and kReadOnly.
    if ((mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)
        attributes |= SystemAttributes::kReadOnly;
    return attributes != 0 ? attributes : SystemAttributes::kNormal;
}

int SyncParentDirectory(const std::string& path) {
    const size_t slash = path.rfind('/');
    // "a/b" gives "a", "/b" gives "/" and "b" gives ".".
    const std::string parent = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    const int fd = open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return errno;
    const int result = fsync(fd) == 0 ? 0 : errno;
    close(fd);
    return result;
}

} // namespace fs::posix
