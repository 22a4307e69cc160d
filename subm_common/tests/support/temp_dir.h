#pragma once

#include <string>

namespace test {

// A fresh directory made with mkdtemp under base, removed with everything in it when the object goes.
class TempDir {
public:
    explicit TempDir(const std::string& base = "/tmp");
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    bool IsValid() const { return !_path.empty(); }
    const std::string& Path() const { return _path; }
    std::wstring WPath() const;
    // The path of an entry inside the directory.
    std::string File(const std::string& name) const { return _path + "/" + name; }
    std::wstring WFile(const std::wstring& name) const;

private:
    std::string _path;
};

// Root bypasses permission checks, so tests of refused access cannot run as root.
bool RunningAsRoot();

// Makes another user (nobody) the owner of path; false when this user may not (only root can).
bool GiveToOtherUser(const std::string& path);

} // namespace test
