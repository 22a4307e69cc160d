/*
 * Replaces a key file in two steps that the caller joins: the text is first written, flushed and
 * closed as a companion, then a rename puts the companion in place. Keeping the steps apart lets
 * the caller leave a finished companion uncommitted. Failures come back as an ErrInfo that holds
 * the system error code and names the failed step and the file.
 */
#include "storage/key_file.h"

#include "fs/fs_holder.h"
#include "storage/key_file_name.h"

#include <cerrno>
#include <memory>

namespace Storage {

namespace {

fs::FSHolder g_fsHolder;

std::wstring Quoted(const wchar_t* label, const std::wstring& path) {
    return std::wstring(label) + L"\"" + path + L"\"";
}

// 0, or the errno value of the first failing step.
uint32_t WriteAll(fs::IFile& file, const std::string& text) {
    size_t total = 0;
    // One Write may take just part of the text: if 4 of 10 bytes are taken, the next call starts
    // at offset 4.
    while (total < text.size()) {
        uint32_t done = 0;
        const bool ok = file.Write(text.data() + total, static_cast<uint32_t>(text.size() - total), done);
        total += done;
        // An interrupted write is tried again from where it stopped, since the bytes already done
        // were added first.
        if (!ok && file.GetLastError() != EINTR)
            return file.GetLastError();
        // Success without progress would repeat forever, so it ends as an I/O error.
        if (ok && done == 0)
            return EIO;
    }
    return 0;
}

// A missing file counts as deleted.
bool DeleteIfPresent(fs::IFS& files, const std::wstring& path, uint32_t& code) {
    if (files.DeleteFile(path) || files.GetLastError() == ENOENT)
        return true;
    code = files.GetLastError();
    return false;
}

} // namespace

ErrInfo WriteKeyFileCompanion(const std::wstring& path, const std::string& text) {
    ErrInfo result = ERR_INFO("Storage::WriteKeyFileCompanion");
    const std::wstring companion = path + kNewSuffix;
    if (text.empty())
        return result.SetErrStr(Quoted(L"empty text for file ", path));
    fs::IFS& files = fs::GetFS();
    std::unique_ptr<fs::IFile> file =
        files.OpenFile(companion, fs::OpenFlags::kWrite | fs::OpenFlags::kTruncate);
    if (!file)
        return result.SetSysError(static_cast<int32_t>(files.GetLastError()),
                                  Quoted(L"open error: file ", companion));
    const wchar_t* step = L"write error: file ";
    uint32_t code = WriteAll(*file, text);
    if (code == 0 && !file->Flush()) {
        step = L"flush error: file ";
        code = file->GetLastError();
    }
    if (code == 0) {
        // The result of closing is read from GetLastError, so that a failure that shows up this
        // late still rejects the companion.
        file->Close();
        step = L"close error: file ";
        code = file->GetLastError();
    }
    // Lets go of the file before the companion is deleted below.
    file.reset();
    if (code == 0)
        return result;
    files.DeleteFile(companion);
    return result.SetSysError(static_cast<int32_t>(code), Quoted(step, companion));
}

ErrInfo CommitKeyFile(const std::wstring& companion, const std::wstring& path) {
    ErrInfo result = ERR_INFO("Storage::CommitKeyFile");
    fs::IFS& files = fs::GetFS();
    if (!files.MoveFile(companion, path, fs::MoveFlags::kReplaceExisting | fs::MoveFlags::kWriteThrough))
        return result.SetSysError(static_cast<int32_t>(files.GetLastError()),
                                  Quoted(L"rename error: file ", companion));
    // Never read beside its key file; removed only to keep the folder tidy.
    files.DeleteFile(path + kBackupSuffix);
    return result;
}

ErrInfo DeleteKeyFile(const std::wstring& path) {
    ErrInfo result = ERR_INFO("Storage::DeleteKeyFile");
    fs::IFS& files = fs::GetFS();
    uint32_t code = 0;
    // The key file comes last, so a companion that cannot be deleted leaves it in place.
    for (const std::wstring& name : {path + kNewSuffix, path + kBackupSuffix, path}) {
        if (!DeleteIfPresent(files, name, code))
            return result.SetSysError(static_cast<int32_t>(code), Quoted(L"delete error: file ", name));
    }
    return result;
}

} // namespace Storage
