#pragma once

#include "error/err_info.h"

#include <string>

namespace Storage {

// The durable steps of one key file and its ".new" and ".backup" companions. A key file is only ever
// replaced by renaming a flushed ".new" file over it, so after a crash it holds either its old or its
// new content.

// Writes text into "<path>.new" and flushes it to the disk. An empty text is a failure. On failure
// the ".new" file is deleted and the key file is untouched.
ErrInfo WriteKeyFileCompanion(const std::wstring& path, const std::string& text);

// Renames the companion over path and flushes the directory; a stale "<path>.backup" is then deleted.
// On failure the companion is left in place and path is untouched.
ErrInfo CommitKeyFile(const std::wstring& companion, const std::wstring& path);

// Deletes "<path>.new", "<path>.backup" and then path, so that no companion outlives its key file; a
// missing file is no failure.
ErrInfo DeleteKeyFile(const std::wstring& path);

} // namespace Storage
