/*
 * Drives a parser through its virtual interface until it refuses, completes or runs out of text.
 */
#include "json/generic_char_parser.h"

#include <exception>

namespace Parse {

bool ParseString(IGenericCharParser& parser, std::wstring_view text) {
    try {
        for (const wchar_t c : text) {
            if (!parser.Feed(static_cast<uint32_t>(c)))
                return false;
            // Checked after each unit, so text behind a complete value stays unread.
            if (parser.IsComplete())
                return true;
        }
        return parser.IsComplete();
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace Parse
