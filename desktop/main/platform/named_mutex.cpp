/*
 * Builds the named lock on a Unix socket bound to an abstract address. The kernel lets one socket
 * hold such an address, so a second bind fails, and closing the descriptor frees the name without
 * leaving a file behind.
 */
#include "platform/named_mutex.h"

#include "text/utf8.h"

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace os {
namespace {

constexpr char kPrefix[] = "brevant-desktop-lock:";

uint64_t Fnv1a64(const std::string& text) {
    uint64_t hash = 0xcbf29ce484222325ull;
    for (unsigned char c : text) {
        hash ^= c;
        hash *= 0x100000001b3ull;
    }
    return hash;
}

// The abstract socket name of a lock name; a name too long for the address is replaced by its hash.
std::string AbstractName(const std::wstring& name, size_t room) {
    const std::string utf8 = cmn::ToUtf8(name);
    std::string full = kPrefix + utf8;
    // On Linux room is 107 and the prefix takes 21, so names up to 86 UTF-8 bytes stay readable;
    // longer ones become prefix, "#" and 16 hex digits, 38 bytes in all.
    if (full.size() <= room)
        return full;
    char hash[17];
    std::snprintf(hash, sizeof hash, "%016llx", static_cast<unsigned long long>(Fnv1a64(utf8)));
    return std::string(kPrefix) + "#" + hash;
}

} // namespace

NamedMutex::~NamedMutex() {
    if (_fd >= 0)
        close(_fd);
}

uint32_t NamedMutex::Create(const std::wstring& name) {
    // An object holds one lock for life; a second Create would otherwise lose the first
    // descriptor.
    if (_fd >= 0)
        return EINVAL;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Abstract namespace: the first byte of the path is NUL.
    const std::string abstract = AbstractName(name, sizeof address.sun_path - 1);
    std::memcpy(address.sun_path + 1, abstract.data(), abstract.size());
    // Close-on-exec keeps a launched program from inheriting the socket and holding the name after
    // this process ends.
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return static_cast<uint32_t>(errno);
    // Counts only the bytes in use: in an abstract address trailing NULs would be part of the
    // name.
    const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + abstract.size());
    if (bind(fd, reinterpret_cast<const sockaddr*>(&address), length) != 0) {
        // Saved first, as close may overwrite errno.
        const int code = errno;
        close(fd);
        return code == EADDRINUSE ? EEXIST : static_cast<uint32_t>(code);
    }
    _fd = fd;
    return 0;
}

} // namespace os
