#pragma once

#include <cstdint>
#include <string>

namespace os {

// Makes sure path is a folder of the calling user's own: creates it with mode 0700 when it is missing
// (its parent must exist). 0 when it is usable; ELOOP for a symbolic link, ENOTDIR for something that
// is not a folder, EPERM for a folder of another user, or the system's code.
uint32_t EnsurePrivateFolder(const std::wstring& path);

} // namespace os
