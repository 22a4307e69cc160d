#pragma once

#include "fs/ifs.h"

namespace fs {

// The process-wide file system, made on first use; callable from any thread at any time.
IFS& GetFS();

// Keeps the process-wide file system alive while it exists. Source files that use the layer hold a
// static one; helpers hold one for the duration of a call. The file system, once made, lives until
// the process ends.
class FSHolder {
public:
    FSHolder();
    ~FSHolder();
    FSHolder(const FSHolder&) = delete;
    FSHolder& operator=(const FSHolder&) = delete;
};

} // namespace fs
