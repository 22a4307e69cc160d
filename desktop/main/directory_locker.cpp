/*
 * Uses a directory's path as the name of a system-wide lock and turns the mutex's code into an
 * error a user can read.
 */
#include "directory_locker.h"

#include <algorithm>
#include <cerrno>

namespace BrvDesktop {

std::wstring DirectoryLocker::LockName(const std::wstring& path) {
    std::wstring name = path;
    std::replace(name.begin(), name.end(), L'\\', L'/');
    return name;
}

ErrInfo DirectoryLocker::TryLock() {
    ErrInfo result = ERR_INFO("BrvDesktop::DirectoryLocker::TryLock");
    const uint32_t code = _mutex.Create(LockName(_path));
    // EEXIST alone means a second instance; other codes keep their system number in the error.
    if (code == EEXIST)
        return result.SetErrStr(L"Cannot start: another instance has already started in directory: " + _path);
    if (code != 0)
        return result.SetSysError(
            static_cast<int32_t>(code),
            L"Cannot start: the single-instance lock cannot be created for directory: " + _path);
    _locked = true;
    return result;
}

} // namespace BrvDesktop
