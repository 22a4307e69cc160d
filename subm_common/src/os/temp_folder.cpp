/*
 * Reads the environment on each call and returns only a path; the folder is neither created nor
 * checked.
 */
#include "os/temp_folder.h"

#include "text/utf8.h"

#include <cstdlib>

namespace fs {

std::wstring GetTempFolder() {
    const char* value = std::getenv("TMPDIR");
    std::wstring folder = value ? cmn::FromUtf8(value) : std::wstring();
    if (folder.empty())
        folder = L"/tmp";
    if (folder.back() != L'/')
        folder.push_back(L'/');
    return folder;
}

} // namespace fs
