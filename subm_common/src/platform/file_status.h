#pragma once

#include "fs/file_types.h"

#include <string>

namespace fs::posix {

// The layer's description of a file: name relative to dirFd (an empty name: dirFd itself; dirFd -1:
// the working directory). Symbolic links are followed; a dangling one describes the link itself.
// 0 or the errno value of the failure. Directories report size 0.
int QueryStatus(int dirFd, const char* name, FileDescription& out);

// The system attribute word (SystemAttributes) of a file mode: kDirectory, kReadOnly when no write
// permission bit is set, kNormal when neither applies.
uint32_t SystemAttributesOfMode(uint32_t mode);

// Makes the entry of path in its directory durable (fsync of the parent directory); 0 or errno.
int SyncParentDirectory(const std::string& path);

} // namespace fs::posix
