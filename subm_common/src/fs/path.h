#pragma once

#include <string>

namespace fs {

// Text operations on wide-text paths with "/" as the separator. None touches the disk or fails.

wchar_t PathSeparator();

// Drops one trailing NUL character if the path ends with one; then appends the separator unless the
// path is empty or already ends with it. An empty path becomes the separator alone; a path that was a
// single NUL character becomes empty.
void AppendSeparator(std::wstring& path);
std::wstring WithTrailingSeparator(std::wstring path);

// Drops one trailing NUL character if present, then one trailing separator if present.
void StripTrailingSeparator(std::wstring& path);

// The directory and the name with one separator between them and none at the end; an empty directory
// gives a separator followed by the name.
std::wstring JoinPath(const std::wstring& directory, const wchar_t* name);
std::wstring JoinPath(const std::wstring& directory, const std::wstring& name);

// The text before the last separator; empty when there is none.
std::wstring ParentPath(const std::wstring& path);

// The text after the last separator, one trailing separator ignored; empty when the path holds no
// separator other than a trailing one.
std::wstring LastPathComponent(const std::wstring& path);

// Negative, zero or positive as a sorts before, equal to or after b when letter case is ignored.
int CompareNoCase(const wchar_t* a, const wchar_t* b);

} // namespace fs
