#pragma once

#include "fs/ifs.h"
#include "fs/os_file_handle.h"

namespace fs {

// A file opened by implFS on a POSIX descriptor. Used by one thread at a time.
class implFile final : public OsFileHandle, public IFile {
public:
    // Takes ownership of the descriptor.
    implFile(OpenObjectTable& table, int fd) : OsFileHandle(table), _fd(fd) {}
    ~implFile() override;

    // Sets the result code of the open call, which tells whether the file existed.
    void SetOpenResult(uint32_t code) { _lastError = code; }

    uint32_t GetLastError() const override { return _lastError; }
    void Close() override;
    bool Read(void* buffer, uint32_t count, uint32_t& done) override;
    bool ReadAt(uint64_t position, void* buffer, uint32_t count, uint32_t& done,
                bool restorePosition) override;
    bool Write(const void* data, uint32_t count, uint32_t& done) override;
    bool WriteAt(uint64_t position, const void* data, uint32_t count, uint32_t& done,
                 bool restorePosition) override;
    bool Flush() override;
    bool Seek(int64_t distance, int origin, uint64_t& newPosition) override;
    bool Seek(int64_t distance, int origin) override;
    bool Tell(uint64_t& position) override;
    bool GetSize(uint64_t& size) override;
    bool SetEndOfFile() override;
    bool Lock(bool exclusive) override;
    bool TryLock(bool exclusive) override;
    bool Unlock() override;
    FileTime GetModifyTime() override;
    bool GetTimes(FileTime& creation, FileTime& lastAccess, FileTime& lastWrite) override;

private:
    void _CloseHandle() override;
    bool _Succeed();
    bool _Fail(int code);
    bool _IsOpen();
    bool _Lock(int operation);

    int _fd;
};

} // namespace fs
