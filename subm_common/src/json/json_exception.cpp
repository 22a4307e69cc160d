/*
 * Copies the message into the exception's own array.
 */
#include "json/json_exception.h"

#include <algorithm>

namespace JSON {

Exception::Exception(std::string_view text) noexcept {
    const size_t n = std::min(text.size(), kMessageSize - 1);
    std::copy_n(text.data(), n, _message);
    // Also writes the terminator, as n is at most 255.
    std::fill(_message + n, _message + kMessageSize, '\0');
}

} // namespace JSON
