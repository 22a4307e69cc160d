#pragma once

#include "fs/ifs.h"
#include "fs/open_object_table.h"

namespace fs {

// The file system on POSIX calls. One object serves all threads; the last error belongs to the
// calling thread. Files and finders it hands out enter its table of open objects; when it is
// destroyed, those still open are closed (the objects themselves stay with their owners).
class implFS final : public IFS {
public:
    implFS() = default;
    ~implFS() override;

    bool DeleteFile(const std::string& path) override;
    bool DeleteFile(const std::wstring& path) override;
    bool CopyFile(const std::wstring& from, const std::wstring& to, bool failIfExists) override;
    bool MoveFile(const std::string& from, const std::string& to, uint32_t flags) override;
    bool MoveFile(const std::wstring& from, const std::wstring& to, uint32_t flags) override;
    bool CreateDirectory(const std::string& path) override;
    bool CreateDirectory(const std::wstring& path) override;
    bool RemoveDirectory(const std::string& path) override;
    bool RemoveDirectory(const std::wstring& path) override;
    bool SetFileAttributes(const std::string& path, uint32_t attributes) override;
    bool SetFileAttributes(const std::wstring& path, uint32_t attributes) override;
    uint32_t GetFileAttributes(const std::string& path) override;
    uint32_t GetFileAttributes(const std::wstring& path) override;
    uint32_t GetLastError() const override;
    std::unique_ptr<IFile> OpenFile(const std::string& path, uint32_t flags,
                                    uint32_t attributes = 0) override;
    std::unique_ptr<IFile> OpenFile(const std::wstring& path, uint32_t flags,
                                    uint32_t attributes = 0) override;
    std::unique_ptr<IFileFinder> FindFirst(const std::string& directory, FileInfoA& info) override;
    std::unique_ptr<IFileFinder> FindFirst(const std::wstring& directory, FileInfoW& info) override;

    const OpenObjectTable& GetTable() const { return _table; }

private:
    // Stores the calling thread's code; false when it is not 0.
    bool _SetError(int code) const;
    bool _Result(int systemCallResult) const;

    OpenObjectTable _table;
};

} // namespace fs
