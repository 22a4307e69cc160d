#pragma once

#include "platform/module_lookup.h"

#include <string>

namespace fs {

// The file name of a module (the program itself by default): without its directory unless keepDir,
// without its extension unless keepExt, normalised when keepDir. Empty when the system cannot tell.
// The program directory is ParentPath(GetModulePath(true, false)).
std::wstring GetModulePath(bool keepDir, bool keepExt, os::ModuleHandle module = nullptr);

// The part of a full file name that GetModulePath returns. The extension is the text from the last "."
// of the last component, when that dot is not its first character; a dot in a directory name never
// counts.
std::wstring ShapeModulePath(const std::wstring& fileName, bool keepDir, bool keepExt);

} // namespace fs
