#pragma once

#include <string>

namespace os {

// The system's message for an errno code, control characters turned into blanks; empty when the
// system has no message for the code.
std::wstring GetSystemErrorText(int code);

} // namespace os
