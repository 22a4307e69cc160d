#pragma once

#include "aec.h"

#include <span>
#include <string>

// Echo-canceller instances made from option words, with their memory kept in a process-wide registry so
// that an instance is destroyed by its pointer alone. Both calls may be made from any thread.

// Words in order, up to the first one without a leading minus sign: "-opt" followed by hexadecimal
// digits replaces the whole option word, "-omit", "-statlog" and "-mips" are skipped, and every other
// word that names an option table row exactly applies it. None when the configuration cannot be served
// or memory cannot be had; such a failure keeps nothing allocated.
aec_Instance* ecw_Create(std::span<const std::string> words);

// Frees an instance that ecw_Create returned; any other pointer (none included) is left alone.
void ecw_Destroy(aec_Instance* instance);
