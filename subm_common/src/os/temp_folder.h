#pragma once

#include <string>

namespace fs {

// The user's temporary folder with a trailing "/": $TMPDIR when it is set to a non-empty UTF-8 text,
// else "/tmp/".
std::wstring GetTempFolder();

} // namespace fs
