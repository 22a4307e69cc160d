#pragma once

#include "json/value.h"

#include <string_view>

namespace JSON {

// What the end of a text stands for: nothing (a top-level number is then never finished), or the
// unit 0 that ends a message of the stream splitter.
enum class TextEnd { Open, Terminated };

// Reads a whole text into the value in one pass, straight into its storage. True only where the
// per-unit parser with the parsing builder accepts the text, and then the value is the one they
// build; false on anything else, with the value in no particular state, and the caller then runs the
// per-unit path for the exact result. May throw std::bad_alloc.
bool ReadWholeText(std::wstring_view text, TextEnd end, Value& value);
// The same for UTF-8 bytes, decoded on the way; every byte, also after the value, must be valid.
bool ReadWholeUtf8(std::string_view text, TextEnd end, Value& value);

} // namespace JSON
