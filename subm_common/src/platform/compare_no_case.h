#pragma once

namespace os {

// Compares two NUL-terminated wide strings ignoring letter case, by the fixed "C.UTF-8" case rules
// (never the process locale): negative, zero or positive.
int CompareNoCase(const wchar_t* a, const wchar_t* b);

} // namespace os
