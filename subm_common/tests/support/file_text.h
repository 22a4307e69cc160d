#pragma once

#include <optional>
#include <string>

namespace test {

// Writes the bytes as the whole content of the file; false on failure.
bool WriteFileText(const std::string& path, const std::string& content);
// The whole content, or nothing when the file cannot be read.
std::optional<std::string> ReadFileText(const std::string& path);

} // namespace test
