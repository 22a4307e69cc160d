#pragma once

#include <string>

namespace fs::posix {

// Copies a regular file with its permission bits and its access and write times. With failIfExists an
// existing target fails with EEXIST, and a target left incomplete by a failure is removed. With
// durable the copy is on the disk before the call returns. 0 or the errno value of the failure.
int CopyFileContents(const std::string& from, const std::string& to, bool failIfExists, bool durable);

} // namespace fs::posix
