#include "platform/private_folder.h"

#include "text/utf8.h"

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace os {

uint32_t EnsurePrivateFolder(const std::wstring& path) {
    const std::string name = cmn::ToUtf8Strict(path);
    if (name.empty())
        return ENOENT;
    if (mkdir(name.c_str(), 0700) != 0 && errno != EEXIST)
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

} // namespace os
