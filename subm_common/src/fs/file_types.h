#pragma once

#include <cerrno>
#include <cstdint>

namespace fs {

// Open mode of IFS::OpenFile (bits).
namespace OpenFlags {
constexpr uint32_t kRead = 0x1;
constexpr uint32_t kWrite = 0x2;
constexpr uint32_t kReadWrite = 0x3;
constexpr uint32_t kTruncate = 0x4;     // with kExisting: empty it; alone: create or empty
constexpr uint32_t kExisting = 0x8;     // the file must exist
constexpr uint32_t kCreateNew = 0x10;   // the file must not exist
constexpr uint32_t kShareWrite = 0x100; // others may write while it is open
constexpr uint32_t kDenyRead = 0x200;   // others may not read while it is open
} // namespace OpenFlags

// The layer's own attribute bits, as enumeration records report them and OpenFile accepts them.
namespace Attributes {
constexpr uint32_t kReadOnly = 0x1;
constexpr uint32_t kSystem = 0x2;
constexpr uint32_t kHidden = 0x4;
constexpr uint32_t kArchive = 0x8;
constexpr uint32_t kTemporary = 0x10;
constexpr uint32_t kCompressed = 0x20;
constexpr uint32_t kEncrypted = 0x40;
constexpr uint32_t kSparse = 0x80;
constexpr uint32_t kReparsePoint = 0x100;
constexpr uint32_t kOffline = 0x200;
constexpr uint32_t kNotContentIndexed = 0x400;
constexpr uint32_t kDirectory = 0x800;
constexpr uint32_t kDevice = 0x1000;
// The bits that OpenFile applies to a new file.
constexpr uint32_t kAcceptedOnCreate = kReadOnly | kSystem | kHidden | kArchive | kTemporary;
} // namespace Attributes

// The system's attribute word, taken and returned by IFS::SetFileAttributes and GetFileAttributes.
// This system reports only kReadOnly (no write permission bit), kDirectory and kNormal.
namespace SystemAttributes {
constexpr uint32_t kReadOnly = 0x1;
constexpr uint32_t kHidden = 0x2;
constexpr uint32_t kSystem = 0x4;
constexpr uint32_t kDirectory = 0x10;
constexpr uint32_t kArchive = 0x20;
constexpr uint32_t kDevice = 0x40;
constexpr uint32_t kNormal = 0x80;
constexpr uint32_t kTemporary = 0x100;
constexpr uint32_t kSparse = 0x200;
constexpr uint32_t kReparsePoint = 0x400;
constexpr uint32_t kCompressed = 0x800;
constexpr uint32_t kOffline = 0x1000;
constexpr uint32_t kNotContentIndexed = 0x2000;
constexpr uint32_t kEncrypted = 0x4000;
constexpr uint32_t kInvalid = 0xFFFFFFFF; // GetFileAttributes failed
} // namespace SystemAttributes

// Error codes are errno values. The end of a directory listing is reported with this one.
constexpr uint32_t kNoMoreFiles = ENODATA;
// A file or finder object could not be made or entered in the table of open objects.
constexpr uint32_t kNoMemory = ENOMEM;

// Markers of failed position and size queries.
constexpr uint64_t kInvalidPosition = 0xFFFFFFFFFFFFFFFF;

// A point in time as seconds and nanoseconds since 1970-01-01 00:00 UTC.
struct FileTime {
    int64_t seconds = 0;
    int32_t nanoseconds = 0;

    friend bool operator==(const FileTime&, const FileTime&) = default;
};

struct FileDescription {
    uint64_t size = 0;
    FileTime creationTime; // {0, 0} where the file system records no birth time
    FileTime lastAccessTime;
    FileTime lastWriteTime;
    uint32_t attributes = 0; // Attributes bits
};

constexpr int kMaxNameW = 259;
constexpr int kNameFieldA = 512;

struct FileInfoW : FileDescription {
    wchar_t name[kMaxNameW + 1] = {};
};

// The name in UTF-8, cut to at most kNameFieldA - 1 bytes.
struct FileInfoA : FileDescription {
    char name[kNameFieldA] = {};
};

// The layer's bits for a system attribute word: each known system bit maps to the bit of the same
// meaning; "normal" alone gives 0; unknown bits are dropped.
uint32_t FromSystemAttributes(uint32_t system);

// The system word for a new file's attributes: only the kAcceptedOnCreate bits count; 0 gives "normal".
uint32_t ToSystemAttributesOnCreate(uint32_t attributes);

} // namespace fs
