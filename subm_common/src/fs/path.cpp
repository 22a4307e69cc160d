/*
 * Builds and splits paths as plain text around one separator constant. JoinPath is composed from
 * the append and strip helpers, while the two splitting functions search backwards. The helpers
 * handle at most one trailing NUL and one separator, so doubled separators stay.
 */
#include "fs/path.h"

#include "platform/compare_no_case.h"

namespace fs {

namespace {

constexpr wchar_t kSeparator = L'/';

void DropTrailingNul(std::wstring& path) {
    if (!path.empty() && path.back() == L'\0')
        path.pop_back();
}

} // namespace

wchar_t PathSeparator() {
    return kSeparator;
}

void AppendSeparator(std::wstring& path) {
    if (!path.empty() && path.back() == L'\0') {
        path.pop_back();
        if (path.empty())
            return;
    }
    if (path.empty() || path.back() != kSeparator)
        path.push_back(kSeparator);
}

std::wstring WithTrailingSeparator(std::wstring path) {
    AppendSeparator(path);
    return path;
}

void StripTrailingSeparator(std::wstring& path) {
    DropTrailingNul(path);
    if (!path.empty() && path.back() == kSeparator)
        path.pop_back();
}

std::wstring JoinPath(const std::wstring& directory, const wchar_t* name) {
    // A null name counts as empty.
    return JoinPath(directory, std::wstring(name != nullptr ? name : L""));
}

std::wstring JoinPath(const std::wstring& directory, const std::wstring& name) {
    // Closing both parts first makes "b" and "b/" alike: with "a" each gives "a/b/", and one strip
    // leaves "a/b".
    std::wstring joined = WithTrailingSeparator(directory) + WithTrailingSeparator(name);
    StripTrailingSeparator(joined);
    return joined;
}

std::wstring ParentPath(const std::wstring& path) {
    const size_t last = path.rfind(kSeparator);
    if (last == std::wstring::npos)
        return {};
    // A trailing separator counts here: "/a/b/" gives "/a/b".
    return path.substr(0, last);
}

std::wstring LastPathComponent(const std::wstring& path) {
    size_t end = path.size();
    if (end > 0 && path[end - 1] == kSeparator)
        --end;
    if (end == 0)
        return {};
    // Starting before the ignored separator, "/a/b/" has end 4 and last 2, which leaves "b".
    const size_t last = path.rfind(kSeparator, end - 1);
    if (last == std::wstring::npos)
        return {};
    return path.substr(last + 1, end - last - 1);
}

int CompareNoCase(const wchar_t* a, const wchar_t* b) {
    return os::CompareNoCase(a, b);
}

} // namespace fs
