/*
 * Checks which flag combinations open, create, empty or refuse a file, and which error codes they
 * leave behind. A table drives most of it: each case sets up the file or leaves it missing, opens
 * it, tries a read and a write, closes it and compares what is on disk. Two codes are kept apart,
 * the file system's for the call as a whole and the file object's own, which can say that the file
 * was already there even though opening succeeded. The remaining tests cover paths that can't be
 * opened whatever the creation flags.
 */
#include "fs/fs_holder.h"
#include "support/file_text.h"
#include "support/temp_dir.h"

#include <cerrno>
#include <filesystem>
#include <gtest/gtest.h>
#include <optional>

namespace {

using namespace fs::OpenFlags;

// Emptied also stands for a file just created, since either way it starts with no bytes.
enum class Content { Missing, Kept, Emptied };

// One row of the table. When opens is false, fileError isn't looked at, and canWrite has to be
// false too, because it adds to the content expected on disk.
struct OpenCase {
    const char* name;
    uint32_t flags;
    bool exists;        // the file exists before the call, holding "old"
    bool opens;         // a file object is returned
    uint32_t fsError;   // the file system's code after the call
    // kExists here is information and not a failure: the table expects it where a writing open
    // without kExisting finds the file already there.
    uint32_t fileError; // the file's own code right after opening
    Content after;      // the file on disk after the call
    // Means that the access is granted, not that there is data: reading an empty file also
    // succeeds.
    bool canRead;
    bool canWrite;
};

// Makes a failing case show its name in the output rather than a dump of the struct.
void PrintTo(const OpenCase& c, std::ostream* os) {
    *os << c.name;
}

class OpenFileTable : public testing::TestWithParam<OpenCase> {};

TEST_P(OpenFileTable, FollowsCreationRuleAndAccess) {
    const OpenCase& c = GetParam();
    const test::TempDir dir;
    ASSERT_TRUE(dir.IsValid());
    const std::string path = dir.File("file.bin");
    if (c.exists) {
        ASSERT_TRUE(test::WriteFileText(path, "old"));
    }
    fs::IFS& files = fs::GetFS();

    std::unique_ptr<fs::IFile> file = files.OpenFile(path, c.flags);
    EXPECT_EQ(file != nullptr, c.opens);
    // Read before the file is used or closed, so it reflects the open alone.
    EXPECT_EQ(files.GetLastError(), c.fsError);
    if (file != nullptr) {
        // Has to come before the read below, which sets the file's code anew.
        EXPECT_EQ(file->GetLastError(), c.fileError);
        char buffer[8] = {};
        uint32_t done = 0;
        EXPECT_EQ(file->Read(buffer, sizeof buffer, done), c.canRead);
        if (!c.canRead) {
            EXPECT_EQ(file->GetLastError(), static_cast<uint32_t>(EBADF));
        }
        // A write-only handle is still at 0 because its read failed, so writing there would
        // overwrite "old". From the end the result is "oldnew" for a kept file and "new" for an
        // emptied one.
        EXPECT_EQ(file->Seek(0, 2), true);
        EXPECT_EQ(file->Write("new", 3, done), c.canWrite);
        if (!c.canWrite) {
            EXPECT_EQ(file->GetLastError(), static_cast<uint32_t>(EBADF));
        }
        // Closes the file before its content is read back from disk.
        file.reset();
    }
    // Empty when the file can't be read, which is how a missing file differs from one with no
    // bytes.
    const std::optional<std::string> content = test::ReadFileText(path);
    const std::string written = c.canWrite ? "new" : "";
    switch (c.after) {
    case Content::Missing:
        EXPECT_FALSE(content.has_value());
        break;
    case Content::Kept:
        // An optional without a value is unequal to any string, so a file that vanished fails here
        // as well.
        EXPECT_EQ(content, "old" + written);
        break;
    case Content::Emptied:
        EXPECT_EQ(content, written);
        break;
    }
}

// Typed as the codes are, so the rows compare without a cast.
constexpr uint32_t kOk = 0;
constexpr uint32_t kNotFound = ENOENT;
constexpr uint32_t kExists = EEXIST;

// The rows spell out an order of precedence. Without write access the creation bits are ignored,
// so kRead with kTruncate leaves "old" in place. With it, kExisting wins over kCreateNew, and
// kCreateNew wins over kTruncate: on an existing file kCreateNew with kTruncate fails with kExists
// and empties nothing. With none of the three the file is opened as it is, or created if missing.
INSTANTIATE_TEST_SUITE_P(
    Flags, OpenFileTable,
    testing::Values(
        OpenCase{"ReadExisting", kRead, true, true, kOk, kOk, Content::Kept, true, false},
        OpenCase{"ReadMissing", kRead, false, false, kNotFound, 0, Content::Missing, false, false},
        OpenCase{"ReadIgnoresCreationBits", kRead | kTruncate | kCreateNew, true, true, kOk, kOk,
                 Content::Kept, true, false},
        OpenCase{"ReadWithTruncateOnMissing", kRead | kTruncate, false, false, kNotFound, 0, Content::Missing,
                 false, false},
        OpenCase{"WriteOpensExisting", kWrite, true, true, kOk, kExists, Content::Kept, false, true},
        OpenCase{"WriteCreatesMissing", kWrite, false, true, kOk, kOk, Content::Emptied, false, true},
        OpenCase{"ReadWriteOpensExisting", kReadWrite, true, true, kOk, kExists, Content::Kept, true, true},
        OpenCase{"ReadWriteCreatesMissing", kReadWrite, false, true, kOk, kOk, Content::Emptied, true, true},
        OpenCase{"TruncateEmptiesExisting", kWrite | kTruncate, true, true, kOk, kExists, Content::Emptied,
                 false, true},
        OpenCase{"TruncateCreatesMissing", kWrite | kTruncate, false, true, kOk, kOk, Content::Emptied, false,
                 true},
        OpenCase{"ReadWriteTruncate", kReadWrite | kTruncate, true, true, kOk, kExists, Content::Emptied,
                 true, true},
        OpenCase{"ExistingOnly", kWrite | kExisting, true, true, kOk, kOk, Content::Kept, false, true},
        OpenCase{"ExistingOnlyMissing", kWrite | kExisting, false, false, kNotFound, 0, Content::Missing,
                 false, false},
        OpenCase{"ExistingOnlyTruncate", kWrite | kExisting | kTruncate, true, true, kOk, kOk,
                 Content::Emptied, false, true},
        OpenCase{"ExistingOnlyTruncateMissing", kReadWrite | kExisting | kTruncate, false, false, kNotFound,
                 0, Content::Missing, false, false},
        OpenCase{"ExistingOnlyWinsOverCreateNew", kWrite | kExisting | kCreateNew, true, true, kOk, kOk,
                 Content::Kept, false, true},
        OpenCase{"CreateNewOnExisting", kWrite | kCreateNew, true, false, kExists, 0, Content::Kept, false,
                 false},
        OpenCase{"CreateNewOnMissing", kWrite | kCreateNew, false, true, kOk, kOk, Content::Emptied, false,
                 true},
        OpenCase{"CreateNewWinsOverTruncate", kReadWrite | kCreateNew | kTruncate, true, false, kExists, 0,
                 Content::Kept, false, false},
        OpenCase{"SharingBitsDoNotRefuse", kReadWrite | kShareWrite | kDenyRead, true, true, kOk, kExists,
                 Content::Kept, true, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(OpenFile, ZeroAccessReturnsNoneAndKeepsLastError) {
    const test::TempDir dir;
    fs::IFS& files = fs::GetFS();
    // Plants a known code, so the check after the next call can tell an untouched code from one
    // reset to 0.
    ASSERT_FALSE(files.DeleteFile(dir.File("missing")));
    ASSERT_EQ(files.GetLastError(), static_cast<uint32_t>(ENOENT));
    // Without read or write access the call returns before doing anything, so kCreateNew creates
    // no file.
    EXPECT_EQ(files.OpenFile(dir.File("new"), kTruncate | kCreateNew), nullptr);
    EXPECT_EQ(files.GetLastError(), static_cast<uint32_t>(ENOENT));
    EXPECT_FALSE(std::filesystem::exists(dir.File("new")));
}

TEST(OpenFile, DirectoryIsRefused) {
    const test::TempDir dir;
    fs::IFS& files = fs::GetFS();
    // Linux itself lets a directory be opened for reading, so this refusal needs a check of its
    // own; for writing, the system already answers EISDIR.
    EXPECT_EQ(files.OpenFile(dir.Path(), kRead), nullptr);
    EXPECT_EQ(files.GetLastError(), static_cast<uint32_t>(EISDIR));
    EXPECT_EQ(files.OpenFile(dir.Path(), kReadWrite), nullptr);
    EXPECT_EQ(files.GetLastError(), static_cast<uint32_t>(EISDIR));
}

TEST(OpenFile, MissingParentIsNotFound) {
    const test::TempDir dir;
    fs::IFS& files = fs::GetFS();
    // The flags would create a missing file, but not the directory it belongs in.
    EXPECT_EQ(files.OpenFile(dir.File("no/file"), kReadWrite), nullptr);
    EXPECT_EQ(files.GetLastError(), static_cast<uint32_t>(ENOENT));
}

TEST(OpenFile, ParentThatIsAFileIsNotADirectory) {
    const test::TempDir dir;
    ASSERT_TRUE(test::WriteFileText(dir.File("plain"), "x"));
    fs::IFS& files = fs::GetFS();
    // The parent exists but is a file, which gives a different code from a missing parent.
    EXPECT_EQ(files.OpenFile(dir.File("plain/file"), kRead), nullptr);
    EXPECT_EQ(files.GetLastError(), static_cast<uint32_t>(ENOTDIR));
}

TEST(OpenFile, Utf8AndWidePathsNameTheSameFile) {
    const test::TempDir dir;
    fs::IFS& files = fs::GetFS();
    const std::wstring name = L"\u0416\u0443\u0440\u043d\u0430\u043b.txt";
    // Created through the wide path, then looked up by its bytes with std::filesystem and opened
    // through the UTF-8 path. Each of the six letters takes two bytes, so any slip in the
    // conversion would give another name.
    std::unique_ptr<fs::IFile> file = files.OpenFile(dir.WFile(name), kWrite | kCreateNew);
    ASSERT_NE(file, nullptr);
    file.reset();
    EXPECT_TRUE(std::filesystem::exists(dir.File("\xd0\x96\xd1\x83\xd1\x80\xd0\xbd\xd0\xb0\xd0\xbb.txt")));
    EXPECT_NE(files.OpenFile(dir.File("\xd0\x96\xd1\x83\xd1\x80\xd0\xbd\xd0\xb0\xd0\xbb.txt"), kRead),
              nullptr);
}

TEST(OpenFile, InvalidUtf8PathFails) {
    const test::TempDir dir;
    fs::IFS& files = fs::GetFS();
    // Linux would accept these bytes as a file name, so the refusal has to come from the
    // conversion check. The flags allow creation, which is why the test also makes sure that no
    // file appeared.
    EXPECT_EQ(files.OpenFile(dir.File("bad\xff"), kReadWrite), nullptr);
    EXPECT_EQ(files.GetLastError(), static_cast<uint32_t>(ENOENT));
    EXPECT_FALSE(std::filesystem::exists(dir.File("bad\xff")));
}

TEST(OpenFile, AccessRefusedIsEacces) {
    // Permission bits don't hold root back, so the open would succeed and the test would fail for
    // no good reason.
    if (test::RunningAsRoot())
        GTEST_SKIP() << "root is never refused";
    const test::TempDir dir;
    ASSERT_TRUE(test::WriteFileText(dir.File("locked"), "x"));
    // Only the file is locked. Removing it later needs write permission on the directory, which is
    // unchanged.
    std::filesystem::permissions(dir.File("locked"), std::filesystem::perms::none);
    fs::IFS& files = fs::GetFS();
    EXPECT_EQ(files.OpenFile(dir.File("locked"), kRead), nullptr);
    EXPECT_EQ(files.GetLastError(), static_cast<uint32_t>(EACCES));
}

} // namespace
