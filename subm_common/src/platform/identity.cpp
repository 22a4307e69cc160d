/*
 * Reads the host name and the effective user's account name from the system and converts them from
 * UTF-8 to wide strings.
 */
#include "platform/identity.h"

#include "text/utf8.h"

#include <limits.h>
#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace os {

std::wstring GetComputerName() {
    char name[HOST_NAME_MAX + 1] = {};
    if (gethostname(name, sizeof name - 1) != 0)
        return {};
    return cmn::FromUtf8(name);
}

std::wstring GetUserName() {
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf gives -1 when it knows no limit. The buffer holds the strings that entry points to,
    // so it must outlive the conversion below.
    std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found || !found->pw_name)
        return {};
    return cmn::FromUtf8(found->pw_name);
}

std::wstring GetUserAtHost() {
    return GetUserName() + L"@" + GetComputerName();
}

} // namespace os
