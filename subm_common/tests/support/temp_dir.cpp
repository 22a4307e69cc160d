#include "support/temp_dir.h"

#include "text/utf8.h"

#include <cstdlib>
#include <filesystem>
#include <unistd.h>

namespace test {

TempDir::TempDir(const std::string& base) {
    std::string pattern = base + "/fs-test-XXXXXX";
    if (mkdtemp(pattern.data()) != nullptr)
        _path = pattern;
}

TempDir::~TempDir() {
    if (_path.empty())
        return;
    std::error_code ignored;
    // Read-only entries left by a test must not stop the clean-up.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(_path, ignored))
        std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(_path, ignored);
}

std::wstring TempDir::WPath() const {
    return cmn::FromUtf8(_path);
}

std::wstring TempDir::WFile(const std::wstring& name) const {
    return WPath() + L"/" + name;
}

bool RunningAsRoot() {
    return geteuid() == 0;
}

bool GiveToOtherUser(const std::string& path) {
    constexpr uid_t kNobody = 65534;
    return lchown(path.c_str(), kNobody, kNobody) == 0;
}

} // namespace test
