#pragma once

#include "error/err_info.h"

#include <cstdint>
#include <string>

namespace fs {

// Reads a whole file into out. On failure out is not to be used.
ErrInfo ReadWholeFile(const wchar_t* path, std::string& out);
ErrInfo ReadWholeFile(const std::wstring& path, std::string& out);

// Writes length bytes: with truncate the file is created or emptied first, without it the bytes are
// appended to the file (created when missing). Nothing is flushed.
ErrInfo WriteToFile(const wchar_t* path, const void* data, uint64_t length, bool truncate);
ErrInfo WriteToFile(const wchar_t* path, const void* data, uint64_t length);

// Writes a text as UTF-8 without a byte-order mark, replacing the file; bytes after a NUL are not written.
// A wide text that cannot be converted (a value above U+10FFFF) fails with EILSEQ and leaves the file as
// it was.
ErrInfo WriteTextFile(const wchar_t* path, const std::wstring& text);
ErrInfo WriteTextFile(const wchar_t* path, const char* utf8Text);

// Replaces the file durably: the bytes go to a companion file that is flushed to the disk and then
// renamed over the file, and the folder is flushed. On failure the old file is left as it was.
ErrInfo WriteFileDurably(const std::wstring& path, const std::string& bytes);

} // namespace fs
