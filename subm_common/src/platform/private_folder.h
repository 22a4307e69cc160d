#pragma once

#include <cstdint>
#include <string>

namespace os {

// Makes sure path is a folder of the calling user's own: creates it with mode 0700 when it is missing
// (its parent must exist). 0 when it is usable; ELOOP for a symbolic link, ENOTDIR for something that
// is not a folder, EPERM for a folder of another user, or the system's code.
uint32_t EnsurePrivateFolder(const std::wstring& path);

// A folder named name where no other user can make it first: in $XDG_RUNTIME_DIR when that gives one,
// else in ~/.cache (itself made with mode 0700 when missing); made and checked as EnsurePrivateFolder
// does. Its path, or empty when neither place gives a usable folder.
std::wstring EnsureUserPrivateFolder(const std::wstring& name);

} // namespace os
