#include "platform/private_folder.h"

#include "text/utf8.h"

#include <cerrno>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace os {
namespace {

constexpr mode_t kPrivateMode = 0700;

// An absolute folder from an environment variable, without a trailing "/"; empty when unset or unusable.
std::wstring FolderFromEnvironment(const char* variable) {
    const char* value = std::getenv(variable);
    std::wstring folder = value ? cmn::FromUtf8(value) : std::wstring();
    if (folder.empty() || folder.front() != L'/')
        return {};
    while (folder.size() > 1 && folder.back() == L'/')
        folder.pop_back();
    return folder;
}

} // namespace

uint32_t EnsurePrivateFolder(const std::wstring& path) {
    const std::string name = cmn::ToUtf8Strict(path);
    if (name.empty())
        return ENOENT;
    if (mkdir(name.c_str(), kPrivateMode) != 0 && errno != EEXIST)
        return static_cast<uint32_t>(errno);
    struct stat st {};
    if (lstat(name.c_str(), &st) != 0)
        return static_cast<uint32_t>(errno);
    if (S_ISLNK(st.st_mode))
        return ELOOP;
    if (!S_ISDIR(st.st_mode))
        return ENOTDIR;
    if (st.st_uid != geteuid())
        return EPERM;
    return 0;
}

namespace {

// The folder named name in place, made and checked; empty when place is empty or the folder is refused.
std::wstring PrivateFolderIn(const std::wstring& place, const std::wstring& name) {
    if (place.empty())
        return {};
    const std::wstring path = place + L"/" + name;
    return EnsurePrivateFolder(path) == 0 ? path : std::wstring();
}

} // namespace

std::wstring EnsureUserPrivateFolder(const std::wstring& name) {
    if (std::wstring path = PrivateFolderIn(FolderFromEnvironment("XDG_RUNTIME_DIR"), name); !path.empty())
        return path;
    const std::wstring home = FolderFromEnvironment("HOME");
    if (home.empty())
        return {};
    const std::wstring cache = home + L"/.cache";
    mkdir(cmn::ToUtf8Strict(cache).c_str(), kPrivateMode); // a fresh account may have none yet
    return PrivateFolderIn(cache, name);
}

} // namespace os
