/*
 * Lists a directory by walking a POSIX directory stream that the finder owns until it is closed or
 * destroyed. Each wide FindNext reads entries until one can be reported, then fills in its
 * description and name; the narrow form calls it and converts the result with CopyInfo. The
 * special entries "." and ".." are not filtered out.
 */
#include "platform/impl_file_finder.h"

#include "platform/file_status.h"
#include "text/utf8.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>

namespace fs {

implFileFinder::~implFileFinder() {
    _CloseHandle();
}

void implFileFinder::_CloseHandle() {
    if (_directory != nullptr)
        closedir(static_cast<DIR*>(_directory));
    _directory = nullptr;
}

void implFileFinder::Close() {
    if (_directory == nullptr)
        return;
    _CloseHandle();
    _lastError = 0;
}

bool implFileFinder::FindNext(FileInfoW& info) {
    DIR* directory = static_cast<DIR*>(_directory);
    if (directory == nullptr) {
        _lastError = EBADF;
        return false;
    }
    for (;;) {
        // readdir returns null both at the end and on an error, and leaves errno alone at the end,
        // so clearing it first tells the two apart.
        errno = 0;
        const dirent* entry = readdir(directory);
        if (entry == nullptr) {
            _lastError = errno != 0 ? static_cast<uint32_t>(errno) : kNoMoreFiles;
            return false;
        }
        const std::wstring name = cmn::FromUtf8(entry->d_name);
        // A name that converts to nothing or exceeds kMaxNameW is passed over, which also bounds
        // the copy into info.name.
        if (name.empty() || name.size() > static_cast<size_t>(kMaxNameW))
            continue;
        FileDescription description;
        const int status = posix::QueryStatus(dirfd(directory), entry->d_name, description);
        if (status == ENOENT) // removed since it was listed
            continue;
        // An entry that cannot be queried is still reported, with a default description and, where
        // the stream knows it, the directory attribute.
        if (status != 0) {
            description = {};
            if (entry->d_type == DT_DIR)
                description.attributes = Attributes::kDirectory;
        }
        static_cast<FileDescription&>(info) = description;
        std::copy(name.begin(), name.end(), info.name);
        info.name[name.size()] = L'\0';
        _lastError = 0;
        return true;
    }
}

bool implFileFinder::FindNext(FileInfoA& info) {
    FileInfoW wide;
    if (!FindNext(wide))
        return false;
    CopyInfo(wide, info);
    return true;
}

void implFileFinder::CopyInfo(const FileInfoW& from, FileInfoA& to) {
    static_cast<FileDescription&>(to) = from;
    const std::string name = cmn::ToUtf8(from.name);
    // A longer UTF-8 name is cut so that the closing NUL still fits the field.
    const size_t length = std::min(name.size(), static_cast<size_t>(kNameFieldA - 1));
    std::memcpy(to.name, name.data(), length);
    to.name[length] = '\0';
}

} // namespace fs
