#pragma once

#include <string>

namespace fs {

// Turns every "\" into "/" and resolves "." and ".." components in place. A path that begins with "/"
// is rooted there and never climbs above it: a ".." that would stays. Empty components (two separators
// in a row) and a trailing separator stay. A rooted path that becomes empty is "/"; a relative one
// loses a separator left at its start.
void NormalizePath(std::wstring& path);

} // namespace fs
