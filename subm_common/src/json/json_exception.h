#pragma once

#include <exception>
#include <string_view>

namespace JSON {

// The one exception of the program: a failed read, access or write of a JSON value. The message is
// kept in a fixed buffer, cut to its first 255 characters, so copying never allocates.
class Exception : public std::exception {
public:
    explicit Exception(std::string_view text) noexcept;
    const char* what() const noexcept override { return _message; }

private:
    static constexpr size_t kMessageSize = 256;
    char _message[kMessageSize];
};

} // namespace JSON
