#include "dir/dir_listing.h"
#include "dir/whole_file.h"
#include "env/environment.h"
#include "fs/fs_holder.h"
#include "log/debug_log.h"
#include "storage/key_file.h"
#include "storage/key_file_name.h"
#include "storage/key_storage_filer.h"

#include <algorithm>
#include <set>

// Loading the key files into a store and deleting them.

namespace Storage {

namespace {

constexpr wchar_t kKeyFilePattern[] = L".*\\.json";
constexpr wchar_t kCompanionPattern[] = L".*\\.json\\.(new|backup)";

// Sorted, so that the result does not depend on the order the system lists the directory in.
std::vector<std::wstring> SortedFiles(const std::wstring& directory, const wchar_t* pattern) {
    std::vector<std::wstring> files = *Dir::DirVectorRegex(directory, pattern, Dir::kFiles).GetResult();
    std::sort(files.begin(), files.end(), Dir::wstring_lessy());
    return files;
}

bool EndsWith(const std::wstring& text, const std::wstring& tail) {
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// The text of the first of the files that reads with content; empty when none does, and then the
// last read failure is left to report itself.
std::string ReadFirst(const std::vector<std::wstring>& files, std::wstring& from) {
    ErrInfo failure = ERR_INFO("Storage::KeyStorageFiler::ReadKeyValueFromFileToStorage");
    for (const std::wstring& file : files) {
        std::string text;
        ErrInfo read = fs::ReadWholeFile(file, text);
        if (!read.IsOk()) {
            if (read.GetErrCode() == ENOENT && files.size() > 1)
                read.SetChecked();
            else
                failure = read;
            continue;
        }
        if (!text.empty()) {
            failure.SetChecked();
            from = file;
            return text;
        }
    }
    return std::string();
}

} // namespace

void KeyStorageFiler::_LoadFiles(const std::wstring& directory, IKeyStorage& store) {
    const std::vector<std::wstring> keyFiles = SortedFiles(directory, kKeyFilePattern);
    // Key files and the key files that only a companion is left of, in name order.
    std::set<std::wstring, Dir::wstring_lessy> names(keyFiles.begin(), keyFiles.end());
    std::set<std::wstring> orphans;
    for (const std::wstring& companion : SortedFiles(directory, kCompanionPattern)) {
        const size_t cut = companion.rfind(L'.');
        const std::wstring name = companion.substr(0, cut);
        if (!std::binary_search(keyFiles.begin(), keyFiles.end(), name, Dir::wstring_lessy()) &&
            names.insert(name).second)
            orphans.insert(name);
    }
    for (const std::wstring& name : names) {
        if (orphans.contains(name))
            _RecoverKeyFile(name, store);
        else
            _ReadKeyValueFromFileToStorage(name, store);
    }
}

void KeyStorageFiler::_ReadKeyValueFromFileToStorage(const std::wstring& file, IKeyStorage& store) {
    const bool deferred = _deferredCommit;
    std::wstring from;
    const std::string text =
        deferred ? ReadFirst({file + kNewSuffix, file, file + kBackupSuffix}, from) : ReadFirst({file}, from);
    if (text.empty())
        return;
    std::wstring key;
    std::unique_ptr<ValueBase> value = ValueBase::CreateFromText(text, &key);
    if (!value)
        return;
    if (deferred && EndsWith(from, kNewSuffix))
        CommitKeyFile(from, file);
    store.SetSilently(key, std::move(value));
}

void KeyStorageFiler::_RecoverKeyFile(const std::wstring& file, IKeyStorage& store) {
    for (const std::wstring& companion : {file + kNewSuffix, file + kBackupSuffix}) {
        std::string text;
        ErrInfo read = fs::ReadWholeFile(companion, text);
        read.SetChecked();
        std::wstring key;
        std::unique_ptr<ValueBase> value = read.IsOk() ? ValueBase::CreateFromText(text, &key) : nullptr;
        if (!value)
            continue;
        ErrInfo committed = CommitKeyFile(companion, file);
        if (std::shared_ptr<IDebugLog> log = GetEnvironment()->GetLog())
            log->Write(L"Storage item " + EscapeControlCharacters(key) + L" recovered from " + companion);
        store.SetSilently(key, std::move(value));
        return;
    }
}

void KeyStorageFiler::_DeleteKeyFiles(const std::wstring& directory) {
    fs::IFS& files = fs::GetFS();
    // Companions first, so that none is left to bring a deleted key back.
    for (const std::wstring& companion : SortedFiles(directory, kCompanionPattern))
        files.DeleteFile(companion);
    for (const std::wstring& file : SortedFiles(directory, kKeyFilePattern))
        files.DeleteFile(file);
}

} // namespace Storage
