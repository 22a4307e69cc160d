#pragma once

#include "fs/ifs.h"
#include "fs/os_file_handle.h"

#include <string>

namespace fs {

// A directory enumeration of implFS on a POSIX directory stream. Used by one thread at a time.
class implFileFinder final : public OsFileHandle, public IFileFinder {
public:
    // Takes ownership of the directory stream (a DIR*); searchText is the directory with a separator.
    implFileFinder(OpenObjectTable& table, void* directory, std::wstring searchText)
        : OsFileHandle(table), _directory(directory), _searchText(std::move(searchText)) {}
    ~implFileFinder() override;

    uint32_t GetLastError() const override { return _lastError; }
    void Close() override;
    bool FindNext(FileInfoA& info) override;
    bool FindNext(FileInfoW& info) override;

    // Copies the description and the UTF-8 form of the name.
    static void CopyInfo(const FileInfoW& from, FileInfoA& to);

private:
    void _CloseHandle() override;

    void* _directory;
    std::wstring _searchText;
};

} // namespace fs
