#pragma once

#include <string>
#include <string_view>

namespace JSON {

// Appends the string as a quoted JSON string: quotation mark, solidus and backslash escaped, control
// characters as \b \t \n \f \r or \u00XX, surrogate code units as \uXXXX. Other characters, those
// above U+FFFF included, are written as themselves (a value above U+10FFFF, which no text can hold, as
// \uFFFD), so the result always converts to UTF-8.
void EscapeString(std::wstring& text, std::wstring_view string);

// Appends a double in the form of printf "%#.6g" in the "C" locale, whatever the process locale:
// 1.0 gives 1.00000, 1234567.0 gives 1.23457e+06. A form that would end in a bare point (123456.)
// gets a 0 after it; NaN and infinities, which JSON cannot hold, are written as null.
void AppendDouble(std::wstring& text, double value);

} // namespace JSON
