#pragma once

#include "fs/file_types.h"

#include <cstdint>
#include <map>
#include <memory>
#include <regex>
#include <string>
#include <vector>

namespace os {

constexpr uint32_t NoStatus() {
    return 0x80000000u;
}
bool IsNoMoreFiles(uint32_t code);
bool IsNotFound(uint32_t code);
bool IsNoUnicodeTranslation(uint32_t code);

} // namespace os

namespace Dir {

// Which entries a listing takes.
enum Flags : int32_t { kFiles = 1, kDirectories = 2, kDotEntries = 4 };

// Orders texts without regard to letter case; two texts that differ only in case are ordered by exact
// comparison, so both are kept.
struct wstring_lessy {
    bool operator()(const std::wstring& a, const std::wstring& b) const;
};

using PathMap = std::map<std::wstring, fs::FileDescription, wstring_lessy>;
using PathVector = std::vector<std::wstring>;

// The entries of one folder, made at construction. The result outlives the listing; a listing that
// cannot start leaves it empty with GetLastError set.
class DirListing {
public:
    uint32_t GetLastError() const { return _lastError; }

protected:
    DirListing(std::wstring directory, int32_t flags, const std::wstring* pattern);
    // Calls take(fullPath, description) for every entry the flags and the pattern accept.
    template <typename Take> void _List(Take take);

private:
    bool _Accepts(const fs::FileInfoW& entry) const;

    std::wregex _pattern;
    bool _hasPattern;
    std::wstring _directory;
    int32_t _flags;
    uint32_t _lastError = os::NoStatus();
};

class DirMap : public DirListing {
public:
    DirMap(const std::wstring& directory, int32_t flags);
    std::shared_ptr<PathMap> GetResult() const { return _result; }

protected:
    DirMap(const std::wstring& directory, const std::wstring* pattern, int32_t flags);

private:
    std::shared_ptr<PathMap> _result = std::make_shared<PathMap>();
};

class DirVector : public DirListing {
public:
    DirVector(const std::wstring& directory, int32_t flags);
    std::shared_ptr<PathVector> GetResult() const { return _result; }

protected:
    DirVector(const std::wstring& directory, const std::wstring* pattern, int32_t flags);

private:
    std::shared_ptr<PathVector> _result = std::make_shared<PathVector>();
};

// As DirMap and DirVector, taking only names that match the pattern as a whole (ECMAScript, case
// ignored). A pattern that does not compile matches nothing.
class DirMapRegex : public DirMap {
public:
    DirMapRegex(const std::wstring& directory, const std::wstring& pattern, int32_t flags)
        : DirMap(directory, &pattern, flags) {}
};

class DirVectorRegex : public DirVector {
public:
    DirVectorRegex(const std::wstring& directory, const std::wstring& pattern, int32_t flags)
        : DirVector(directory, &pattern, flags) {}
};

} // namespace Dir
