/*
 * Implements the file object over one POSIX descriptor, which it owns until Close, _CloseHandle or
 * the destructor releases it. Reads and writes run through TransferAll, which hides interrupted
 * and partial system calls. Most operations first pass _IsOpen and then end in _Succeed or _Fail,
 * so the boolean result and _lastError agree. A closed file is marked by _fd being -1, and
 * operations that need the descriptor then fail instead of passing it on.
 */
#include "platform/impl_file.h"

#include "platform/file_status.h"

#include <cerrno>
#include <cstdint>
#include <limits>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs {

namespace {

// Repeats a transfer call until count bytes moved, the end of the file, or an error; 0 or errno.
template <typename Transfer> int TransferAll(uint32_t count, uint32_t& done, Transfer transfer) {
    // A single call may move less than asked, so each round continues at offset done. With count
    // 10 and calls that move 6 and then 0, the result is 0 with done at 6; the caller decides
    // whether that is an error. After an error done still tells how much was moved.
    done = 0;
    while (done < count) {
        const ssize_t moved = transfer(done, count - done);
        if (moved < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (moved == 0)
            break;
        done += static_cast<uint32_t>(moved);
    }
    return 0;
}

bool FitsOffset(uint64_t position) {
    // A position above the largest off_t would turn negative in the cast and name a different
    // place, so callers check it before pread and pwrite.
    return position <= static_cast<uint64_t>(std::numeric_limits<off_t>::max());
}

} // namespace

implFile::~implFile() {
    _CloseHandle();
}

void implFile::_CloseHandle() {
    // Releases the descriptor without touching _lastError, unlike Close. The reset to -1 makes a
    // second call harmless, such as the destructor's after Close.
    if (_fd >= 0)
        close(_fd);
    _fd = -1;
}

bool implFile::_Succeed() {
    _lastError = 0;
    return true;
}

bool implFile::_Fail(int code) {
    _lastError = static_cast<uint32_t>(code);
    return false;
}

bool implFile::_IsOpen() {
    if (_fd >= 0)
        return true;
    _lastError = EBADF;
    return false;
}

void implFile::Close() {
    // Closing a closed file does nothing and keeps the earlier error code.
    if (_fd < 0)
        return;
    const int result = close(_fd);
    _fd = -1;
    // Linux releases the descriptor even when close reports EINTR.
    _lastError = result == 0 || errno == EINTR ? 0 : static_cast<uint32_t>(errno);
}

bool implFile::Read(void* buffer, uint32_t count, uint32_t& done) {
    done = 0;
    if (!_IsOpen())
        return false;
    char* bytes = static_cast<char*>(buffer);
    const int result =
        TransferAll(count, done, [&](uint32_t at, uint32_t n) { return read(_fd, bytes + at, n); });
    // Reaching the end of the file is a success with done below count, possibly 0.
    return result == 0 ? _Succeed() : _Fail(result);
}

bool implFile::Write(const void* data, uint32_t count, uint32_t& done) {
    done = 0;
    if (!_IsOpen())
        return false;
    const char* bytes = static_cast<const char*>(data);
    const int result =
        TransferAll(count, done, [&](uint32_t at, uint32_t n) { return write(_fd, bytes + at, n); });
    // For a write, a stop without an errno value still means that data is missing, so unlike in
    // Read it is a failure.
    if (result == 0 && done < count)
        return _Fail(EIO);
    return result == 0 ? _Succeed() : _Fail(result);
}

bool implFile::ReadAt(uint64_t position, void* buffer, uint32_t count, uint32_t& done, bool restorePosition) {
    done = 0;
    // Without restorePosition the file position moves to just behind the bytes read. The other
    // path uses pread, which takes its own offset and never moves the position, so nothing has to
    // be put back.
    if (!restorePosition)
        return Seek(static_cast<int64_t>(position), 0) && Read(buffer, count, done);
    if (!_IsOpen())
        return false;
    if (!FitsOffset(position))
        return _Fail(EINVAL);
    char* bytes = static_cast<char*>(buffer);
    const int result = TransferAll(count, done, [&](uint32_t at, uint32_t n) {
        return pread(_fd, bytes + at, n, static_cast<off_t>(position + at));
    });
    return result == 0 ? _Succeed() : _Fail(result);
}

bool implFile::WriteAt(uint64_t position, const void* data, uint32_t count, uint32_t& done,
                       bool restorePosition) {
    done = 0;
    // As in ReadAt, the seek path leaves the position behind the written bytes, while pwrite
    // leaves it alone.
    if (!restorePosition)
        return Seek(static_cast<int64_t>(position), 0) && Write(data, count, done);
    if (!_IsOpen())
        return false;
    if (!FitsOffset(position))
        return _Fail(EINVAL);
    const char* bytes = static_cast<const char*>(data);
    const int result = TransferAll(count, done, [&](uint32_t at, uint32_t n) {
        return pwrite(_fd, bytes + at, n, static_cast<off_t>(position + at));
    });
    if (result == 0 && done < count)
        return _Fail(EIO);
    return result == 0 ? _Succeed() : _Fail(result);
}

bool implFile::Flush() {
    if (!_IsOpen())
        return false;
    return fsync(_fd) == 0 ? _Succeed() : _Fail(errno);
}

bool implFile::Seek(int64_t distance, int origin, uint64_t& newPosition) {
    newPosition = kInvalidPosition;
    if (!_IsOpen())
        return false;
    static constexpr int kWhence[] = {SEEK_SET, SEEK_CUR, SEEK_END};
    // Origin is an index into kWhence: 0 counts from the start, 1 from the current position and 2
    // from the end. The check keeps the index inside the array.
    if (origin < 0 || origin > 2)
        return _Fail(EINVAL);
    const off_t result = lseek(_fd, static_cast<off_t>(distance), kWhence[origin]);
    if (result < 0)
        return _Fail(errno);
    newPosition = static_cast<uint64_t>(result);
    return _Succeed();
}

bool implFile::Seek(int64_t distance, int origin) {
    uint64_t ignored = 0;
    return Seek(distance, origin, ignored);
}

bool implFile::Tell(uint64_t& position) {
    // Moving by 0 from the current position changes nothing and returns where it is.
    return Seek(0, 1, position);
}

bool implFile::GetSize(uint64_t& size) {
    size = kInvalidPosition;
    if (!_IsOpen())
        return false;
    struct stat st {};
    if (fstat(_fd, &st) != 0)
        return _Fail(errno);
    size = static_cast<uint64_t>(st.st_size);
    return _Succeed();
}

bool implFile::SetEndOfFile() {
    // The current position becomes the file size: a shorter file grows with zero bytes, a longer
    // one loses its tail. The position itself stays.
    uint64_t position = 0;
    if (!Tell(position))
        return false;
    return ftruncate(_fd, static_cast<off_t>(position)) == 0 ? _Succeed() : _Fail(errno);
}

bool implFile::_Lock(int operation) {
    if (!_IsOpen())
        return false;
    // flock belongs to the open file, not the process, so two separate opens of one file exclude
    // each other even within one process. A signal can interrupt the wait, which then starts
    // again; with LOCK_NB a lock held elsewhere ends in _Fail with EWOULDBLOCK.
    while (flock(_fd, operation) != 0) {
        if (errno != EINTR)
            return _Fail(errno);
    }
    return _Succeed();
}

bool implFile::Lock(bool exclusive) {
    return _Lock(exclusive ? LOCK_EX : LOCK_SH);
}

bool implFile::TryLock(bool exclusive) {
    return _Lock((exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB);
}

bool implFile::Unlock() {
    return _Lock(LOCK_UN);
}

FileTime implFile::GetModifyTime() {
    FileDescription description;
    // The descriptor must be checked first: QueryStatus takes a negative one as the working
    // directory and would describe that instead.
    if (_fd < 0 || posix::QueryStatus(_fd, "", description) != 0)
        return {};
    return description.lastWriteTime;
}

bool implFile::GetTimes(FileTime& creation, FileTime& lastAccess, FileTime& lastWrite) {
    FileDescription description;
    // The outputs are written only after a successful query, so a failure leaves them as they
    // were.
    if (_fd < 0 || posix::QueryStatus(_fd, "", description) != 0)
        return false;
    creation = description.creationTime;
    lastAccess = description.lastAccessTime;
    lastWrite = description.lastWriteTime;
    return true;
}

} // namespace fs
