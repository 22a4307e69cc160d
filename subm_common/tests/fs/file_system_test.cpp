/*
 * Runs the file system's path operations on real files in a temporary directory and compares the
 * results with what std::filesystem sees. Failures are reported as errno values through
 * GetLastError, which each further call may replace, so a test reads the code straight after the
 * call it concerns. Refused operations are also checked for side effects: source and target have
 * to be as they were. Narrow paths are UTF-8 and wide ones are converted, and both forms are used
 * here in turn.
 */
#include "fs/fs_holder.h"
#include "support/file_text.h"
#include "support/temp_dir.h"

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>
#include <latch>
#include <thread>

namespace {

namespace stdfs = std::filesystem;
using namespace fs::OpenFlags;
using fs::MoveFlags::kCopyAllowed;
using fs::MoveFlags::kDelayUntilReboot;
using fs::MoveFlags::kReplaceExisting;
using fs::MoveFlags::kWriteThrough;

// errno constants are int, while the codes are unsigned; the cast keeps EXPECT_EQ from comparing
// mixed signs.
uint32_t Code(int e) {
    return static_cast<uint32_t>(e);
}

class FileSystemTest : public testing::Test {
protected:
    // ASSERT stops the test when the directory couldn't be made, so nothing below runs on a bad
    // path.
    void SetUp() override { ASSERT_TRUE(_dir.IsValid()); }

    // Returns the full path of the new file. A failed write is recorded with EXPECT, because
    // ASSERT can't be used in a function that returns a value.
    std::string Make(const std::string& name, const std::string& content) {
        const std::string path = _dir.File(name);
        EXPECT_TRUE(test::WriteFileText(path, content));
        return path;
    }

    test::TempDir _dir;
    // The same object serves all tests, so an error code may be left over from an earlier test
    // until the next call sets it.
    fs::IFS& _fs = fs::GetFS();
};

TEST_F(FileSystemTest, DeleteFile) {
    const std::string path = Make("a", "x");
    EXPECT_TRUE(_fs.DeleteFile(path));
    EXPECT_EQ(_fs.GetLastError(), 0u);
    EXPECT_FALSE(stdfs::exists(path));
    EXPECT_FALSE(_fs.DeleteFile(path));
    EXPECT_EQ(_fs.GetLastError(), Code(ENOENT));
    // A directory is not removed by this call, not even an empty one; RemoveDirectory is the way
    // to do that.
    EXPECT_FALSE(_fs.DeleteFile(_dir.Path()));
    EXPECT_EQ(_fs.GetLastError(), Code(EISDIR));
}

TEST_F(FileSystemTest, SuccessClearsLastError) {
    EXPECT_FALSE(_fs.DeleteFile(_dir.File("missing")));
    EXPECT_TRUE(_fs.CreateDirectory(_dir.File("d")));
    EXPECT_EQ(_fs.GetLastError(), 0u);
}

TEST_F(FileSystemTest, CopyFileToNewTarget) {
    const std::string from = Make("from", "content");
    using namespace std::chrono;
    // A time well in the past, so a copy stamped with the time of copying couldn't pass for one
    // that took over the source's time.
    const auto stamp = file_clock::from_sys(sys_seconds(seconds(1700000000)));
    stdfs::last_write_time(from, time_point_cast<file_clock::duration>(stamp));
    ASSERT_TRUE(_fs.CopyFile(_dir.WFile(L"from"), _dir.WFile(L"to"), true));
    EXPECT_EQ(test::ReadFileText(_dir.File("to")), "content");
    EXPECT_EQ(test::ReadFileText(from), "content");
    EXPECT_EQ(stdfs::last_write_time(_dir.File("to")), stdfs::last_write_time(from));
}

TEST_F(FileSystemTest, CopyFileOverExisting) {
    // Shorter than the text it replaces: had the target not been cut first, "new" over "old
    // content" would leave " content" behind it.
    Make("from", "new");
    const std::string to = Make("to", "old content");
    // With true as the last argument an existing target is refused, and with false it is
    // overwritten.
    EXPECT_FALSE(_fs.CopyFile(_dir.WFile(L"from"), _dir.WFile(L"to"), true));
    EXPECT_EQ(_fs.GetLastError(), Code(EEXIST));
    EXPECT_EQ(test::ReadFileText(to), "old content");
    EXPECT_TRUE(_fs.CopyFile(_dir.WFile(L"from"), _dir.WFile(L"to"), false));
    EXPECT_EQ(test::ReadFileText(to), "new");
}

TEST_F(FileSystemTest, CopyFileOntoItselfKeepsIt) {
    const std::string path = Make("self", "precious");
    // Overwriting is allowed here, so emptying the target before reading would destroy the source.
    // The call has to notice that both names are one file and stop before that.
    EXPECT_FALSE(_fs.CopyFile(_dir.WFile(L"self"), _dir.WFile(L"self"), false));
    EXPECT_EQ(_fs.GetLastError(), Code(EINVAL));
    EXPECT_EQ(test::ReadFileText(path), "precious");
}

TEST_F(FileSystemTest, CopyFileFailures) {
    EXPECT_FALSE(_fs.CopyFile(_dir.WFile(L"missing"), _dir.WFile(L"to"), false));
    EXPECT_EQ(_fs.GetLastError(), Code(ENOENT));
    EXPECT_FALSE(_fs.CopyFile(_dir.WPath(), _dir.WFile(L"to"), false));
    EXPECT_EQ(_fs.GetLastError(), Code(EISDIR));
    // Neither failure may leave an empty target behind, so the source has to be found usable
    // before the target is created.
    EXPECT_FALSE(stdfs::exists(_dir.File("to")));
}

TEST_F(FileSystemTest, CopyKeepsReadOnly) {
    const std::string from = Make("from", "x");
    stdfs::permissions(from, stdfs::perms::owner_read);
    ASSERT_TRUE(_fs.CopyFile(_dir.WFile(L"from"), _dir.WFile(L"to"), true));
    // The copy gets the source's mode as well as its bytes; otherwise it would read as kNormal.
    EXPECT_EQ(_fs.GetFileAttributes(_dir.File("to")), fs::SystemAttributes::kReadOnly);
}

TEST_F(FileSystemTest, MoveWithoutReplaceRefusesExistingTarget) {
    const std::string from = Make("from", "1");
    const std::string to = Make("to", "2");
    // POSIX rename silently replaces an existing target, so refusing it without kReplaceExisting
    // takes more than a plain rename.
    EXPECT_FALSE(_fs.MoveFile(from, to, 0));
    EXPECT_EQ(_fs.GetLastError(), Code(EEXIST));
    EXPECT_EQ(test::ReadFileText(from), "1");
    EXPECT_EQ(test::ReadFileText(to), "2");
}

TEST_F(FileSystemTest, MoveWithReplace) {
    const std::string from = Make("from", "1");
    const std::string to = Make("to", "2");
    EXPECT_TRUE(_fs.MoveFile(from, to, kReplaceExisting | kWriteThrough));
    EXPECT_FALSE(stdfs::exists(from));
    EXPECT_EQ(test::ReadFileText(to), "1");
}

TEST_F(FileSystemTest, MoveToNewNameAndDirectory) {
    Make("from", "1");
    EXPECT_TRUE(_fs.MoveFile(_dir.WFile(L"from"), _dir.WFile(L"renamed"), 0));
    EXPECT_EQ(test::ReadFileText(_dir.File("renamed")), "1");
    // Directories go through the same call as files.
    ASSERT_TRUE(_fs.CreateDirectory(_dir.File("sub")));
    EXPECT_TRUE(_fs.MoveFile(_dir.File("sub"), _dir.File("sub2"), 0));
    EXPECT_TRUE(stdfs::is_directory(_dir.File("sub2")));
}

TEST_F(FileSystemTest, MoveFailures) {
    EXPECT_FALSE(_fs.MoveFile(_dir.File("missing"), _dir.File("to"), kReplaceExisting));
    EXPECT_EQ(_fs.GetLastError(), Code(ENOENT));
    const std::string from = Make("from", "1");
    // Refused outright, not carried out at once: the source stays and no target appears.
    EXPECT_FALSE(_fs.MoveFile(from, _dir.File("to"), kDelayUntilReboot));
    EXPECT_EQ(_fs.GetLastError(), Code(EINVAL));
    EXPECT_TRUE(stdfs::exists(from));
    EXPECT_FALSE(stdfs::exists(_dir.File("to")));
}

TEST_F(FileSystemTest, MoveAcrossFileSystemsNeedsCopyAllowed) {
    // /dev/shm is usually a memory file system of its own, which makes the move cross a boundary
    // that rename can't.
    const test::TempDir other("/dev/shm");
    if (!other.IsValid())
        GTEST_SKIP() << "no /dev/shm";
    const std::string from = Make("from", "across");
    const std::string to = other.File("to");
    // This call is both probe and test. If it succeeds, the two directories share a file system
    // and there is nothing to check; if it fails, the code below must be EXDEV.
    if (_fs.MoveFile(from, to, 0))
        GTEST_SKIP() << "/dev/shm is on the same file system";
    EXPECT_EQ(_fs.GetLastError(), Code(EXDEV));
    // With copying allowed, the move becomes a copy followed by removal of the source, so both
    // ends are checked.
    ASSERT_TRUE(_fs.MoveFile(from, to, kCopyAllowed | kWriteThrough));
    EXPECT_FALSE(stdfs::exists(from));
    EXPECT_EQ(test::ReadFileText(to), "across");
    const std::string again = Make("again", "x");
    // Permission to copy is not permission to replace: the target from the previous move is still
    // there, and the source must outlive the refusal.
    EXPECT_FALSE(_fs.MoveFile(again, to, kCopyAllowed));
    EXPECT_EQ(_fs.GetLastError(), Code(EEXIST));
    EXPECT_TRUE(stdfs::exists(again));
}

TEST_F(FileSystemTest, Directories) {
    const std::string sub = _dir.File("sub");
    EXPECT_TRUE(_fs.CreateDirectory(sub));
    EXPECT_TRUE(stdfs::is_directory(sub));
    EXPECT_FALSE(_fs.CreateDirectory(sub));
    EXPECT_EQ(_fs.GetLastError(), Code(EEXIST));
    // Only the last part of a path is created; the missing parent "a" is not made on the way.
    EXPECT_FALSE(_fs.CreateDirectory(_dir.File("a/b")));
    EXPECT_EQ(_fs.GetLastError(), Code(ENOENT));
    Make("sub/file", "x");
    // Removal isn't recursive, so the file inside has to be deleted first.
    EXPECT_FALSE(_fs.RemoveDirectory(sub));
    EXPECT_EQ(_fs.GetLastError(), Code(ENOTEMPTY));
    ASSERT_TRUE(_fs.DeleteFile(_dir.File("sub/file")));
    EXPECT_TRUE(_fs.RemoveDirectory(_dir.WFile(L"sub")));
    EXPECT_FALSE(stdfs::exists(sub));
    EXPECT_FALSE(_fs.RemoveDirectory(sub));
    EXPECT_EQ(_fs.GetLastError(), Code(ENOENT));
}

TEST_F(FileSystemTest, GetFileAttributesMapsModeBits) {
    using namespace fs::SystemAttributes;
    const std::string file = Make("f", "x");
    EXPECT_EQ(_fs.GetFileAttributes(file), kNormal);
    EXPECT_EQ(_fs.GetFileAttributes(_dir.Path()), kDirectory);
    // Read permission for owner and group but no write bit, which counts as read-only.
    stdfs::permissions(file, stdfs::perms::owner_read | stdfs::perms::group_read);
    EXPECT_EQ(_fs.GetFileAttributes(file), kReadOnly);
    // Failure shows in the returned value itself, and the reason is in the last error.
    EXPECT_EQ(_fs.GetFileAttributes(_dir.File("missing")), kInvalid);
    EXPECT_EQ(_fs.GetLastError(), Code(ENOENT));
}

TEST_F(FileSystemTest, SetFileAttributesChangesWriteBits) {
    using namespace fs::SystemAttributes;
    const std::string file = Make("f", "x");
    stdfs::permissions(file,
                       stdfs::perms::owner_read | stdfs::perms::owner_write | stdfs::perms::group_write);
    ASSERT_TRUE(_fs.SetFileAttributes(file, kReadOnly | kArchive));
    // Mode 0620 has become 0400: setting kReadOnly clears the group's write bit along with the
    // owner's. kArchive was accepted but left no trace.
    EXPECT_EQ(stdfs::status(file).permissions(), stdfs::perms::owner_read);
    EXPECT_EQ(_fs.GetFileAttributes(file), kReadOnly);
    ASSERT_TRUE(_fs.SetFileAttributes(file, kNormal));
    // Clearing kReadOnly gives write permission back to the owner alone. The group's bit from 0620
    // is not remembered, so the mode ends at 0600.
    EXPECT_EQ(stdfs::status(file).permissions(), stdfs::perms::owner_read | stdfs::perms::owner_write);
    EXPECT_FALSE(_fs.SetFileAttributes(_dir.File("missing"), kNormal));
    EXPECT_EQ(_fs.GetLastError(), Code(ENOENT));
}

TEST_F(FileSystemTest, WindowsOnlyAttributesReadAsClear) {
    using namespace fs::SystemAttributes;
    const std::string file = Make("f", "x");
    // Attributes with no counterpart in the mode bits are accepted without an error, and reading
    // them back gives kNormal.
    EXPECT_TRUE(_fs.SetFileAttributes(file, kHidden | kSystem | kArchive | kCompressed));
    EXPECT_EQ(_fs.GetFileAttributes(file), kNormal);
}

TEST_F(FileSystemTest, NewFileAttributes) {
    using namespace fs::SystemAttributes;
    EXPECT_NE(_fs.OpenFile(_dir.File("hidden"), kWrite | kCreateNew, fs::Attributes::kHidden), nullptr);
    EXPECT_EQ(_fs.GetFileAttributes(_dir.File("hidden")), kNormal);
    // kDirectory doesn't turn the call into a directory creation: a file object comes back and the
    // entry is an ordinary file.
    EXPECT_NE(_fs.OpenFile(_dir.File("dir"), kWrite | kCreateNew, fs::Attributes::kDirectory), nullptr);
    EXPECT_EQ(_fs.GetFileAttributes(_dir.File("dir")), kNormal);
    std::unique_ptr<fs::IFile> file =
        _fs.OpenFile(_dir.File("ro"), kWrite | kCreateNew, fs::Attributes::kReadOnly);
    ASSERT_NE(file, nullptr);
    uint32_t done = 0;
    // Access is settled when a file is opened, so this handle can still write although the new
    // file's mode has no write bit.
    EXPECT_TRUE(file->Write("still writable", 14, done));
    EXPECT_EQ(_fs.GetFileAttributes(_dir.File("ro")), kReadOnly);
}

TEST_F(FileSystemTest, LastErrorBelongsToTheCallingThread) {
    // The two latches fix the order: the other thread fails first, this one then fails and
    // succeeds, and only afterwards does the other read its code. A code shared between threads
    // would be 0 by then instead of ENOENT.
    std::latch failed(1);
    std::latch othersDone(1);
    uint32_t seenByFailer = 0;
    std::thread failer([&] {
        EXPECT_FALSE(_fs.DeleteFile(_dir.File("missing")));
        failed.count_down();
        othersDone.wait();
        seenByFailer = _fs.GetLastError();
    });
    failed.wait();
    // Chosen to fail with a different code than the other thread's, so a mix-up can't go
    // unnoticed.
    EXPECT_FALSE(_fs.CreateDirectory(_dir.Path()));
    EXPECT_EQ(_fs.GetLastError(), Code(EEXIST));
    EXPECT_TRUE(_fs.CreateDirectory(_dir.File("made")));
    EXPECT_EQ(_fs.GetLastError(), 0u);
    // Must come before join, since the other thread waits on this latch and would never finish.
    othersDone.count_down();
    // Joining also makes seenByFailer readable here without a data race.
    failer.join();
    EXPECT_EQ(seenByFailer, Code(ENOENT));
}

TEST_F(FileSystemTest, InvalidUtf8PathsFail) {
    // c3 opens a two-byte sequence, but no second byte follows.
    EXPECT_FALSE(_fs.CreateDirectory(_dir.File("\xc3")));
    EXPECT_EQ(_fs.GetLastError(), Code(ENOENT));
    EXPECT_EQ(_fs.GetFileAttributes(std::string("\xff")), fs::SystemAttributes::kInvalid);
}

// A replaced character would name another file: the one named with U+FFFD is left alone.
TEST_F(FileSystemTest, PathWithLoneSurrogateNamesNoFile) {
    const std::string replaced = Make("a\xEF\xBF\xBD", "x");
    // Built from a number because a universal character name may not denote a surrogate.
    const std::wstring path = _dir.WFile(L"a" + std::wstring(1, wchar_t(0xD800)));
    EXPECT_FALSE(_fs.DeleteFile(path));
    EXPECT_EQ(_fs.GetLastError(), Code(ENOENT));
    EXPECT_EQ(_fs.OpenFile(path, kRead | kExisting), nullptr);
    // Here the surrogate is followed by an ordinary letter, so it is no longer the last character
    // but is still unpaired.
    EXPECT_FALSE(_fs.CreateDirectory(path + L"d"));
    EXPECT_TRUE(stdfs::exists(replaced));
}

TEST_F(FileSystemTest, AttributeConversionTable) {
    using namespace fs;
    EXPECT_EQ(FromSystemAttributes(SystemAttributes::kNormal), 0u);
    EXPECT_EQ(FromSystemAttributes(SystemAttributes::kReadOnly | SystemAttributes::kDirectory),
              Attributes::kReadOnly | Attributes::kDirectory);
    EXPECT_EQ(FromSystemAttributes(SystemAttributes::kHidden | SystemAttributes::kSystem |
                                   SystemAttributes::kArchive),
              Attributes::kHidden | Attributes::kSystem | Attributes::kArchive);
    // The 0x80000 bit is missing from the result: bits without a counterpart are dropped, not
    // passed through.
    EXPECT_EQ(FromSystemAttributes(SystemAttributes::kEncrypted | SystemAttributes::kDevice | 0x80000),
              Attributes::kEncrypted | Attributes::kDevice);
    EXPECT_EQ(ToSystemAttributesOnCreate(0), SystemAttributes::kNormal);
    // Both attributes are dropped on creation. With nothing left the result is kNormal and not 0,
    // the same as for an input of 0.
    EXPECT_EQ(ToSystemAttributesOnCreate(Attributes::kDirectory | Attributes::kCompressed),
              SystemAttributes::kNormal);
    EXPECT_EQ(ToSystemAttributesOnCreate(Attributes::kHidden | Attributes::kTemporary),
              SystemAttributes::kHidden | SystemAttributes::kTemporary);
}

} // namespace
