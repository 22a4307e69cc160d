/*
 * Copies one file's bytes, permission bits and times to another path through POSIX descriptors.
 * CopyFileContents opens both ends and hands them to CopyOpened, which empties the target, moves
 * the data block by block with CopyData and WriteAll, and then sets mode and times. The helpers
 * return 0 or an errno value, and the first failure ends the copy.
 */
#include "platform/file_copy.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs::posix {

namespace {

constexpr size_t kCopyBlock = 64 * 1024;

// Closes the descriptor when it goes.
class FdGuard {
public:
    explicit FdGuard(int fd) : _fd(fd) {}
    FdGuard(const FdGuard&) = delete;
    FdGuard& operator=(const FdGuard&) = delete;
    ~FdGuard() {
        if (_fd >= 0)
            close(_fd);
    }
    int Get() const { return _fd; }
    // Closes now; 0 or errno.
    int Close() {
        // On Linux the descriptor is gone even after EINTR, so closing again could hit a number
        // that another thread has just been given.
        const int result = close(_fd) == 0 || errno == EINTR ? 0 : errno;
        _fd = -1;
        return result;
    }

private:
    int _fd;
};

int WriteAll(int fd, const char* data, size_t count) {
    while (count > 0) {
        const ssize_t written = write(fd, data, count);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        // No progress without an error would repeat forever, so it becomes EIO.
        if (written == 0)
            return EIO;
        data += written;
        count -= static_cast<size_t>(written);
    }
    return 0;
}

int CopyData(int from, int to) {
    char buffer[kCopyBlock];
    for (;;) {
        const ssize_t got = read(from, buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (got == 0)
            return 0;
        if (const int result = WriteAll(to, buffer, static_cast<size_t>(got)); result != 0)
            return result;
    }
}

int CopyOpened(int source, const struct stat& sourceStat, int target, bool durable) {
    struct stat targetStat {};
    if (fstat(target, &targetStat) != 0)
        return errno;
    // Truncating the target would destroy the source.
    if (targetStat.st_dev == sourceStat.st_dev && targetStat.st_ino == sourceStat.st_ino)
        return EINVAL;
    if (ftruncate(target, 0) != 0)
        return errno;
    if (const int result = CopyData(source, target); result != 0)
        return result;
    // fchmod ignores the umask, so the bits arrive exactly: 0100644 & 07777 gives 0644.
    if (fchmod(target, sourceStat.st_mode & 07777) != 0)
        return errno;
    const timespec times[2] = {sourceStat.st_atim, sourceStat.st_mtim};
    // Times come after the last write, which would otherwise move the write time again; the fsync
    // below then covers data, mode and times.
    if (futimens(target, times) != 0)
        return errno;
    if (durable && fsync(target) != 0)
        return errno;
    return 0;
}

} // namespace

int CopyFileContents(const std::string& from, const std::string& to, bool failIfExists, bool durable) {
    FdGuard source(open(from.c_str(), O_RDONLY | O_CLOEXEC));
    if (source.Get() < 0)
        return errno;
    struct stat sourceStat {};
    if (fstat(source.Get(), &sourceStat) != 0)
        return errno;
    if (S_ISDIR(sourceStat.st_mode))
        return EISDIR;
    // O_TRUNC is left out on purpose: CopyOpened must first see that the target is not the source
    // itself.
    const int createFlags = O_WRONLY | O_CREAT | O_CLOEXEC | (failIfExists ? O_EXCL : 0);
    FdGuard target(open(to.c_str(), createFlags, S_IRUSR | S_IWUSR));
    if (target.Get() < 0)
        return errno;
    int result = CopyOpened(source.Get(), sourceStat, target.Get(), durable);
    // Some file systems report a failed write only at close, so its result counts unless an
    // earlier error exists.
    const int closed = target.Close();
    if (result == 0)
        result = closed;
    // Only O_EXCL proves that this call created the file; without it the name may have belonged to
    // an older file.
    if (result != 0 && failIfExists)
        unlink(to.c_str());
    return result;
}

} // namespace fs::posix
