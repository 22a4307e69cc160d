/*
 * Reads and writes whole files through the file-system layer and returns the outcome as an
 * ErrInfo. Both directions use TransferAll, which repeats partial calls until the full count has
 * moved. The text overloads end in WriteToFile, which works on the target itself, whereas
 * WriteFileDurably fills a companion file and renames it over the target. A failure returns at
 * once with the error code and the quoted path.
 */
#include "dir/whole_file.h"

#include "fs/fs_holder.h"
#include "platform/current_process.h"
#include "text/utf8.h"

#include <cerrno>
#include <cstring>
#include <limits>
#include <memory>

namespace fs {
namespace {

// The largest size read or written in one piece; larger files fail as a read or write error.
constexpr uint64_t kMaxWholeFileSize = std::numeric_limits<uint32_t>::max();

// A null path is shown as an empty pair of quotes.
std::wstring Quoted(const wchar_t* label, const wchar_t* path) {
    return std::wstring(label) + L"\"" + (path ? path : L"") + L"\"";
}

// Moves exactly count bytes through step (one read or write call), going on after short counts and
// interruptions; false with the code on failure.
template <typename Step> bool TransferAll(IFile& file, uint64_t count, uint32_t& code, Step step) {
    uint64_t total = 0;
    // With count 10 and a first step that moves 4 bytes, the second step starts at offset 4 and
    // asks for 6.
    while (total < count) {
        uint32_t done = 0;
        const bool ok = step(total, static_cast<uint32_t>(count - total), done);
        // Added before the result is checked, so bytes moved by an interrupted call are not moved
        // again.
        total += done;
        if (!ok && file.GetLastError() != EINTR) {
            code = file.GetLastError();
            return false;
        }
        // A successful call without progress must end the loop, which would otherwise repeat
        // forever.
        if (ok && done == 0) {
            code = EIO; // the file ended early or took nothing
            return false;
        }
    }
    return true;
}

bool ReadAll(IFile& file, char* buffer, uint64_t count, uint32_t& code) {
    return TransferAll(file, count, code, [&](uint64_t at, uint32_t n, uint32_t& done) {
        return file.Read(buffer + at, n, done);
    });
}

bool WriteAll(IFile& file, const char* data, uint64_t count, uint32_t& code) {
    return TransferAll(file, count, code, [&](uint64_t at, uint32_t n, uint32_t& done) {
        return file.Write(data + at, n, done);
    });
}

} // namespace

ErrInfo ReadWholeFile(const wchar_t* path, std::string& out) {
    ErrInfo result = ERR_INFO("fs::ReadWholeFile");
    // Cleared first, so a failed open or size query leaves out empty.
    out.clear();
    FSHolder holder;
    IFS& fileSystem = GetFS();
    std::unique_ptr<IFile> file =
        fileSystem.OpenFile(path ? path : L"", OpenFlags::kRead | OpenFlags::kExisting);
    if (!file)
        return result.SetSysError(static_cast<int32_t>(fileSystem.GetLastError()),
                                  Quoted(L"open error: file ", path));
    // The size is taken once: bytes added to the file later are not read, and a file that shrinks
    // meanwhile fails with EIO.
    uint64_t size = 0;
    if (!file->GetSize(size))
        return result.SetSysError(static_cast<int32_t>(file->GetLastError()),
                                  Quoted(L"getsize error: file ", path));
    // Tested before the resize, so an oversized file causes no allocation. A size of 4294967295
    // still passes; one byte more gives EFBIG.
    if (size > kMaxWholeFileSize)
        return result.SetSysError(EFBIG, Quoted(L"read error: file ", path));
    out.resize(size);
    uint32_t code = 0;
    if (size != 0 && !ReadAll(*file, out.data(), size, code))
        return result.SetSysError(static_cast<int32_t>(code), Quoted(L"read error: file ", path));
    file->Close();
    return result;
}

ErrInfo ReadWholeFile(const std::wstring& path, std::string& out) {
    return ReadWholeFile(path.c_str(), out);
}

ErrInfo WriteToFile(const wchar_t* path, const void* data, uint64_t length, bool truncate) {
    ErrInfo result = ERR_INFO("fs::WriteToFile");
    FSHolder holder;
    IFS& fileSystem = GetFS();
    const uint32_t flags = OpenFlags::kWrite | (truncate ? OpenFlags::kTruncate : 0);
    std::unique_ptr<IFile> file = fileSystem.OpenFile(path ? path : L"", flags);
    if (!file)
        return result.SetSysError(static_cast<int32_t>(fileSystem.GetLastError()),
                                  Quoted(L"open error: file ", path));
    // Appending needs the position at the end of the file before the first write.
    if (!truncate && !file->Seek(0, 2))
        return result.SetSysError(static_cast<int32_t>(file->GetLastError()),
                                  Quoted(L"SetPointer error: file ", path));
    if (length > kMaxWholeFileSize)
        return result.SetSysError(EFBIG, Quoted(L"write error: file ", path));
    uint32_t code = 0;
    // A length of 0 makes no write call and succeeds, so data is not read and a truncated file
    // stays empty.
    if (!WriteAll(*file, static_cast<const char*>(data), length, code))
        return result.SetSysError(static_cast<int32_t>(code), Quoted(L"write error: file ", path));
    file->Close();
    // A write error can surface as late as the close, so the code is checked once more after it.
    if (file->GetLastError() != 0)
        return result.SetSysError(static_cast<int32_t>(file->GetLastError()),
                                  Quoted(L"write error: file ", path));
    return result;
}

ErrInfo WriteToFile(const wchar_t* path, const void* data, uint64_t length) {
    return WriteToFile(path, data, length, true);
}

ErrInfo WriteFileDurably(const std::wstring& path, const std::string& bytes) {
    ErrInfo result = ERR_INFO("fs::WriteFileDurably");
    FSHolder holder;
    IFS& fileSystem = GetFS();
    // For "a.cfg" in process 42 this gives "a.cfg.42.new". The process id keeps processes apart,
    // and the shared folder keeps the rename within one directory.
    const std::wstring temporary = path + L"." + std::to_wstring(os::GetCurrentProcessId()) + L".new";
    std::unique_ptr<IFile> file = fileSystem.OpenFile(temporary, OpenFlags::kWrite | OpenFlags::kTruncate);
    if (!file)
        return result.SetSysError(static_cast<int32_t>(fileSystem.GetLastError()),
                                  Quoted(L"open error: file ", temporary.c_str()));
    uint32_t code = 0;
    if (WriteAll(*file, bytes.data(), bytes.size(), code)) {
        // The flush must succeed before the close. If it fails, Close is skipped, the code below
        // is the flush error, and reset releases the file.
        if (file->Flush())
            file->Close();
        code = file->GetLastError();
    }
    // The file object is released before its name is deleted or renamed.
    file.reset();
    if (code != 0) {
        // The target has not been touched yet, so removing the companion restores the former
        // state.
        fileSystem.DeleteFile(temporary);
        return result.SetSysError(static_cast<int32_t>(code),
                                  Quoted(L"write error: file ", temporary.c_str()));
    }
    if (!fileSystem.MoveFile(temporary, path, MoveFlags::kReplaceExisting | MoveFlags::kWriteThrough)) {
        // Saved before DeleteFile, which may set a code of its own.
        code = fileSystem.GetLastError();
        fileSystem.DeleteFile(temporary);
        return result.SetSysError(static_cast<int32_t>(code), Quoted(L"rename error: file ", path.c_str()));
    }
    return result;
}

ErrInfo WriteTextFile(const wchar_t* path, const char* utf8Text) {
    // A null text counts as empty and leaves an empty file.
    const char* text = utf8Text ? utf8Text : "";
    return WriteToFile(path, text, std::strlen(text), true);
}

ErrInfo WriteTextFile(const wchar_t* path, const std::wstring& text) {
    // Converted before the file is opened: a text that cannot be written leaves the file as it was.
    const std::string utf8 = cmn::ToUtf8(text);
    // An empty result from a non-empty text means that the conversion failed; a text that is empty
    // itself goes on and empties the file.
    if (utf8.empty() && !text.empty()) {
        ErrInfo result = ERR_INFO("fs::WriteTextFile");
        return result.SetSysError(EILSEQ, Quoted(L"conversion error: file ", path));
    }
    return WriteTextFile(path, utf8.c_str());
}

} // namespace fs
