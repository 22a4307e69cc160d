/*
 * Finds the loaded module an address lies in and the file a module came from, by asking the
 * dynamic linker. The program itself has no name there, so its path is read from the /proc link
 * instead.
 */
#include "platform/module_lookup.h"

#include "text/utf8.h"

#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

namespace os {

namespace {

constexpr const char* kSelfExe = "/proc/self/exe";

std::wstring ReadExecutablePath() {
    std::string buffer(256, '\0');
    for (;;) {
        // readlink cuts a long path silently, so a length that fills the buffer may be incomplete;
        // the loop then doubles it, 256 to 512 and so on, and reads again.
        const ssize_t length = readlink(kSelfExe, buffer.data(), buffer.size());
        if (length < 0)
            return {};
        if (static_cast<size_t>(length) < buffer.size()) {
            buffer.resize(static_cast<size_t>(length));
            return cmn::FromUtf8(buffer);
        }
        buffer.resize(buffer.size() * 2);
    }
}

} // namespace

ModuleHandle GetModuleOfAddress(const void* address) {
    if (address == nullptr)
        address = reinterpret_cast<const void*>(&GetModuleOfAddress);
    Dl_info info{};
    if (dladdr(address, &info) == 0)
        return nullptr;
    return info.dli_fbase;
}

std::wstring GetModuleFileName(ModuleHandle module) {
    if (module == nullptr)
        return ReadExecutablePath();
    Dl_info info{};
    link_map* map = nullptr;
    if (dladdr1(module, &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP) == 0 || map == nullptr)
        return {};
    // The program itself has an empty name in the link map.
    if (map->l_name == nullptr || map->l_name[0] == '\0')
        return ReadExecutablePath();
    return cmn::FromUtf8(map->l_name);
}

} // namespace os
