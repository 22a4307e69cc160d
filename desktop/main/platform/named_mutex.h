#pragma once

#include <cstdint>
#include <string>

namespace os {

// A system-wide named lock held for as long as the object lives; the system releases it when the
// process ends, also after a crash.
class NamedMutex {
public:
    NamedMutex() = default;
    NamedMutex(const NamedMutex&) = delete;
    NamedMutex& operator=(const NamedMutex&) = delete;
    ~NamedMutex();

    // 0 when the lock was made, EEXIST when another holder has it, or the system's code.
    uint32_t Create(const std::wstring& name);

private:
    int _fd = -1;
};

} // namespace os
