#include "fs/normalize_path.h"

#include <vector>

namespace fs {

namespace {

constexpr wchar_t kSeparator = L'/';
constexpr wchar_t kOtherSlash = L'\\';

bool IsDot(const std::wstring& path, size_t start, size_t end) {
    return end - start == 1 && path[start] == L'.';
}

bool IsDotDot(const std::wstring& path, size_t start, size_t end) {
    return end - start == 2 && path[start] == L'.' && path[start + 1] == L'.';
}

// Removes [from, to) and returns where the walk goes on: just after the separator that now sits at
// `from`, which is the one that followed the removed text.
size_t RemoveAndResume(std::wstring& path, size_t from, size_t to) {
    path.erase(from, to - from);
    return from + 1;
}

} // namespace

void NormalizePath(std::wstring& path) {
    if (path.empty())
        return;
    for (wchar_t& c : path) {
        if (c == kOtherSlash)
            c = kSeparator;
    }
    const bool rooted = path[0] == kSeparator;
    std::vector<size_t> kept; // start positions of the components kept so far
    size_t pos = rooted ? 1 : 0;
    while (pos < path.size()) {
        size_t end = path.find(kSeparator, pos);
        if (end == std::wstring::npos)
            end = path.size();
        // A component that starts the text has no separator before it.
        const size_t from = pos > 0 ? pos - 1 : 0;
        if (IsDot(path, pos, end)) {
            pos = RemoveAndResume(path, from, end);
        } else if (IsDotDot(path, pos, end) && !kept.empty()) {
            const size_t start = kept.back();
            kept.pop_back();
            pos = RemoveAndResume(path, start > 0 ? start - 1 : 0, end);
        } else {
            if (!IsDotDot(path, pos, end))
                kept.push_back(pos);
            pos = end + 1;
        }
    }
    if (path.empty()) {
        if (rooted)
            path.assign(1, kSeparator);
    } else if (!rooted && path[0] == kSeparator) {
        path.erase(0, 1);
    }
}

} // namespace fs
