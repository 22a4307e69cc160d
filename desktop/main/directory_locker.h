#pragma once

#include "error/err_info.h"
#include "platform/named_mutex.h"

#include <string>

namespace BrvDesktop {

// Lets one program instance run per directory; the lock is released when the locker goes.
class DirectoryLocker {
public:
    explicit DirectoryLocker(std::wstring path) : _path(std::move(path)) {}

    // Fails when another instance holds the directory, or when the lock cannot be made at all.
    ErrInfo TryLock();
    bool IsLocked() const { return _locked; }

    // The lock's name: the path with every backslash turned into a slash.
    static std::wstring LockName(const std::wstring& path);

private:
    std::wstring _path;
    bool _locked = false;
    os::NamedMutex _mutex;
};

} // namespace BrvDesktop
