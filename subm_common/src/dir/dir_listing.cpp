/*
 * Lists one folder during construction and collects the accepted entries in a map or a vector. The
 * base constructor compiles the pattern and normalizes the folder path; the derived constructor
 * then runs _List, which filters the entries and passes each accepted one to a callback. The walk
 * starts there because the callback fills the derived class's _result, which does not exist while
 * the base is built.
 */
#include "dir/dir_listing.h"

#include "fs/fs_holder.h"
#include "fs/normalize_path.h"
#include "fs/path.h"

#include <cwchar>

namespace os {

bool IsNoMoreFiles(uint32_t code) {
    return code == fs::kNoMoreFiles;
}
bool IsNotFound(uint32_t code) {
    return code == ENOENT || code == ENOTDIR;
}
bool IsNoUnicodeTranslation(uint32_t code) {
    return code == EILSEQ;
}

} // namespace os

namespace Dir {

bool wstring_lessy::operator()(const std::wstring& a, const std::wstring& b) const {
    // For "a.txt" and "A.txt" c is 0 and the exact comparison puts "A.txt" first; as equal keys,
    // one would be lost in emplace.
    const int c = fs::CompareNoCase(a.c_str(), b.c_str());
    return c != 0 ? c < 0 : a < b;
}

namespace {

std::wregex CompilePattern(const std::wstring* pattern, bool& ok) {
    ok = false;
    if (!pattern)
        return {};
    try {
        std::wregex re(*pattern, std::regex::ECMAScript | std::regex::icase);
        ok = true;
        return re;
    } catch (const std::regex_error&) {
        return {};
    }
}

bool IsDotEntry(const wchar_t* name) {
    return std::wcscmp(name, L".") == 0 || std::wcscmp(name, L"..") == 0;
}

} // namespace

DirListing::DirListing(std::wstring directory, int32_t flags, const std::wstring* pattern)
    : _hasPattern(pattern != nullptr), _directory(std::move(directory)), _flags(flags) {
    bool compiled;
    _pattern = CompilePattern(pattern, compiled);
    if (_hasPattern && !compiled)
        _flags = 0; // nothing can match
    fs::NormalizePath(_directory);
    fs::StripTrailingSeparator(_directory);
}

bool DirListing::_Accepts(const fs::FileInfoW& entry) const {
    const bool isDirectory = (entry.attributes & fs::Attributes::kDirectory) != 0;
    // The dot entries answer to kDotEntries alone, so kDirectories by itself leaves out "." and
    // "..".
    const bool taken = isDirectory
                           ? (IsDotEntry(entry.name) ? (_flags & kDotEntries) : (_flags & kDirectories))
                           : (_flags & kFiles);
    if (!taken)
        return false;
    return !_hasPattern || std::regex_match(entry.name, _pattern);
}

template <typename Take> void DirListing::_List(Take take) {
    // Declared before the finder, so the finder is destroyed first.
    fs::FSHolder holder;
    fs::IFS& fileSystem = fs::GetFS();
    fs::FileInfoW entry;
    _lastError = 0;
    // FindFirst already fills entry, so the loop tests it before asking for the next one.
    std::unique_ptr<fs::IFileFinder> finder = fileSystem.FindFirst(_directory, entry);
    if (!finder) {
        _lastError = fileSystem.GetLastError();
        return;
    }
    for (;;) {
        if (_Accepts(entry))
            take(_directory + fs::PathSeparator() + entry.name,
                 static_cast<const fs::FileDescription&>(entry));
        if (finder->FindNext(entry))
            continue;
        // A completed walk also leaves its end code here, so success is told by os::IsNoMoreFiles
        // and not by 0.
        _lastError = finder->GetLastError();
        if (!os::IsNoUnicodeTranslation(_lastError))
            break;
    }
    finder->Close();
}

DirMap::DirMap(const std::wstring& directory, int32_t flags) : DirMap(directory, nullptr, flags) {}

DirMap::DirMap(const std::wstring& directory, const std::wstring* pattern, int32_t flags)
    : DirListing(directory, flags, pattern) {
    _List([this](std::wstring path, const fs::FileDescription& d) { _result->emplace(std::move(path), d); });
}

DirVector::DirVector(const std::wstring& directory, int32_t flags) : DirVector(directory, nullptr, flags) {}

DirVector::DirVector(const std::wstring& directory, const std::wstring* pattern, int32_t flags)
    : DirListing(directory, flags, pattern) {
    _List([this](std::wstring path, const fs::FileDescription&) { _result->push_back(std::move(path)); });
}

} // namespace Dir
