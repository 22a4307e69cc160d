#pragma once

#include <string>

namespace os {

// A loaded module (the program or a shared library), named by the address it is loaded at.
using ModuleHandle = const void*;

// The module that holds the address (the module holding this function when none is given); none when
// the address lies in no loaded module.
ModuleHandle GetModuleOfAddress(const void* address = nullptr);

// The full file name of a module; the program's own executable when the module is none or the
// program itself. Empty when the system cannot tell or the name is not valid UTF-8.
std::wstring GetModuleFileName(ModuleHandle module = nullptr);

} // namespace os
