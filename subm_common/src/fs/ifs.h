#pragma once

#include "fs/file_types.h"

#include <cstdint>
#include <memory>
#include <string>

namespace fs {

// An open file. Used by one thread at a time; every operation but the two time reads stores its
// result code (0 or an errno value) for GetLastError. Deleting the object closes the file.
class IFile {
public:
    virtual ~IFile() = default;

    virtual uint32_t GetLastError() const = 0;
    // Closes the file if it is open; the object stays usable for GetLastError. A failure of the close
    // itself is kept as the last error.
    virtual void Close() = 0;
    // done receives the bytes transferred, also on failure.
    virtual bool Read(void* buffer, uint32_t count, uint32_t& done) = 0;
    // Reads at position; with restorePosition the file position is left as it was, otherwise it
    // ends after the data.
    virtual bool ReadAt(uint64_t position, void* buffer, uint32_t count, uint32_t& done,
                        bool restorePosition) = 0;
    virtual bool Write(const void* data, uint32_t count, uint32_t& done) = 0;
    virtual bool WriteAt(uint64_t position, const void* data, uint32_t count, uint32_t& done,
                         bool restorePosition) = 0;
    // Makes the written data durable.
    virtual bool Flush() = 0;
    // origin: 0 start, 1 current position, 2 end. newPosition is kInvalidPosition on failure.
    virtual bool Seek(int64_t distance, int origin, uint64_t& newPosition) = 0;
    virtual bool Seek(int64_t distance, int origin) = 0;
    virtual bool Tell(uint64_t& position) = 0;
    virtual bool GetSize(uint64_t& size) = 0;
    // Moves the end of the file to the current position.
    virtual bool SetEndOfFile() = 0;
    // Whole-file advisory lock, shared or exclusive; Lock waits, TryLock fails with EAGAIN when taken.
    virtual bool Lock(bool exclusive) = 0;
    virtual bool TryLock(bool exclusive) = 0;
    virtual bool Unlock() = 0;
    // The last write time; {0, 0} when the file is closed or the query fails.
    virtual FileTime GetModifyTime() = 0;
    virtual bool GetTimes(FileTime& creation, FileTime& lastAccess, FileTime& lastWrite) = 0;
};

// One directory enumeration. Used by one thread at a time.
class IFileFinder {
public:
    virtual ~IFileFinder() = default;

    virtual uint32_t GetLastError() const = 0;
    virtual void Close() = 0;
    // The next entry; false at the end (kNoMoreFiles) or on failure, and the record is then untouched.
    virtual bool FindNext(FileInfoA& info) = 0;
    virtual bool FindNext(FileInfoW& info) = 0;
};

// The file system. Every operation except GetLastError first clears the calling thread's last error
// and stores the errno value of a failing call; GetLastError returns the calling thread's code.
// UTF-8 paths are converted to wide ones (an invalid one becomes empty and fails).
class IFS {
public:
    virtual ~IFS() = default;

    virtual bool DeleteFile(const std::string& path) = 0;
    virtual bool DeleteFile(const std::wstring& path) = 0;
    virtual bool CopyFile(const std::wstring& from, const std::wstring& to, bool failIfExists) = 0;
    // flags: MoveFlags bits.
    virtual bool MoveFile(const std::string& from, const std::string& to, uint32_t flags) = 0;
    virtual bool MoveFile(const std::wstring& from, const std::wstring& to, uint32_t flags) = 0;
    // One level; the parent must exist.
    virtual bool CreateDirectory(const std::string& path) = 0;
    virtual bool CreateDirectory(const std::wstring& path) = 0;
    virtual bool RemoveDirectory(const std::string& path) = 0;
    virtual bool RemoveDirectory(const std::wstring& path) = 0;
    // The system attribute word (SystemAttributes); only kReadOnly changes anything.
    virtual bool SetFileAttributes(const std::string& path, uint32_t attributes) = 0;
    virtual bool SetFileAttributes(const std::wstring& path, uint32_t attributes) = 0;
    // SystemAttributes::kInvalid on failure.
    virtual uint32_t GetFileAttributes(const std::string& path) = 0;
    virtual uint32_t GetFileAttributes(const std::wstring& path) = 0;
    virtual uint32_t GetLastError() const = 0;
    // flags: OpenFlags bits; attributes: Attributes bits for a new file. None on failure, and with a
    // zero access mode without touching the last error. For "create or empty" and "open or create"
    // the file's own GetLastError tells whether the file existed before (EEXIST) or not (0).
    virtual std::unique_ptr<IFile> OpenFile(const std::string& path, uint32_t flags,
                                            uint32_t attributes = 0) = 0;
    virtual std::unique_ptr<IFile> OpenFile(const std::wstring& path, uint32_t flags,
                                            uint32_t attributes = 0) = 0;
    // Starts listing a directory (its "." and ".." entries included) and fills info with the first
    // entry. Names that are not valid UTF-8 are skipped.
    virtual std::unique_ptr<IFileFinder> FindFirst(const std::string& directory, FileInfoA& info) = 0;
    virtual std::unique_ptr<IFileFinder> FindFirst(const std::wstring& directory, FileInfoW& info) = 0;
};

// Flags of IFS::MoveFile.
namespace MoveFlags {
constexpr uint32_t kCopyAllowed = 0x1;      // move across file systems by copying
constexpr uint32_t kReplaceExisting = 0x2;  // replace an existing target
constexpr uint32_t kWriteThrough = 0x4;     // return once the move is on the disk
constexpr uint32_t kDelayUntilReboot = 0x8; // not supported: fails with EINVAL
} // namespace MoveFlags

} // namespace fs
