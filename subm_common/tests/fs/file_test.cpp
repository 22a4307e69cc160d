/*
 * Exercises one open file object: positioned and plain reads and writes, seeking, cutting,
 * locking, times and use after closing. Each test starts with ten bytes on disk and a read-write
 * handle at position 0. The file position is shared state that most calls move, so the tests check
 * it along with the data. Written content is read back from disk only after the object has been
 * destroyed.
 */
#include "fs/fs_holder.h"
#include "support/file_text.h"
#include "support/temp_dir.h"

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>

namespace {

using namespace fs::OpenFlags;

class FileTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(_dir.IsValid());
        _path = _dir.File("data.bin");
        // Each digit equals its own offset, so the data read shows where it was read from.
        ASSERT_TRUE(test::WriteFileText(_path, "0123456789"));
        // With kExisting the open never creates the file.
        _file = fs::GetFS().OpenFile(_path, kReadWrite | kExisting);
        ASSERT_NE(_file, nullptr);
    }

    // Tell leaves the position alone, so this can be called between any two steps.
    uint64_t Position() {
        uint64_t position = 0;
        EXPECT_TRUE(_file->Tell(position));
        return position;
    }

    test::TempDir _dir;
    std::string _path;
    std::unique_ptr<fs::IFile> _file;
};

TEST_F(FileTest, ReadAtWithRestoreKeepsPosition) {
    ASSERT_TRUE(_file->Seek(2, 0));
    char buffer[4] = {};
    uint32_t done = 0;
    // Reads offsets 5 to 8, then goes back to position 2, where the handle stood before.
    ASSERT_TRUE(_file->ReadAt(5, buffer, 4, done, true));
    EXPECT_EQ(done, 4u);
    EXPECT_EQ(std::string(buffer, 4), "5678");
    EXPECT_EQ(Position(), 2u);
    EXPECT_EQ(_file->GetLastError(), 0u);
}

TEST_F(FileTest, ReadAtWithoutRestoreEndsAfterData) {
    char buffer[3] = {};
    uint32_t done = 0;
    ASSERT_TRUE(_file->ReadAt(4, buffer, 3, done, false));
    EXPECT_EQ(std::string(buffer, 3), "456");
    // Offset 4 plus the three bytes read.
    EXPECT_EQ(Position(), 7u);
}

TEST_F(FileTest, WriteAtWithAndWithoutRestore) {
    uint32_t done = 0;
    ASSERT_TRUE(_file->WriteAt(8, "ab", 2, done, true));
    EXPECT_EQ(Position(), 0u);
    // The first write ended at offset 10, so starting at 12 leaves a gap; offsets 10 and 11 read
    // as zero bytes.
    ASSERT_TRUE(_file->WriteAt(12, "cd", 2, done, false));
    EXPECT_EQ(Position(), 14u);
    _file.reset();
    // The explicit length is needed because the text holds zero bytes, at which the string would
    // otherwise end.
    EXPECT_EQ(test::ReadFileText(_path), std::string("01234567ab\0\0cd", 14));
}

TEST_F(FileTest, ReadPastEndGivesWhatThereIs) {
    char buffer[16] = {};
    uint32_t done = 0;
    // Origin 2 counts from the end: 10 - 3 = 7, which leaves three bytes for a buffer of sixteen.
    ASSERT_TRUE(_file->Seek(-3, 2));
    ASSERT_TRUE(_file->Read(buffer, sizeof buffer, done));
    EXPECT_EQ(done, 3u);
    // Reading at the end is a success with a count of 0, so callers have to look at the count to
    // detect it.
    ASSERT_TRUE(_file->Read(buffer, sizeof buffer, done));
    EXPECT_EQ(done, 0u);
}

TEST_F(FileTest, SeekReportsNewPositionOrMarker) {
    uint64_t position = 0;
    ASSERT_TRUE(_file->Seek(-4, 2, position));
    EXPECT_EQ(position, 6u);
    ASSERT_TRUE(_file->Seek(1, 1, position));
    EXPECT_EQ(position, 7u);
    // 7 - 20 lies before the start of the file. The output gets the marker, while the handle
    // itself stays at 7.
    EXPECT_FALSE(_file->Seek(-20, 1, position));
    EXPECT_EQ(position, fs::kInvalidPosition);
    EXPECT_EQ(_file->GetLastError(), static_cast<uint32_t>(EINVAL));
    // Linux lseek takes 3 as SEEK_DATA and could succeed, so refusing it can't be left to that
    // call.
    EXPECT_FALSE(_file->Seek(0, 3, position));
    EXPECT_EQ(_file->GetLastError(), static_cast<uint32_t>(EINVAL));
    EXPECT_EQ(Position(), 7u);
}

TEST_F(FileTest, SetEndOfFileCutsAtPosition) {
    ASSERT_TRUE(_file->Seek(4, 0));
    ASSERT_TRUE(_file->SetEndOfFile());
    uint64_t size = 0;
    ASSERT_TRUE(_file->GetSize(size));
    EXPECT_EQ(size, 4u);
    ASSERT_TRUE(_file->Flush());
    _file.reset();
    EXPECT_EQ(test::ReadFileText(_path), "0123");
}

TEST_F(FileTest, ClosedFileFailsWithBadHandle) {
    _file->Close();
    EXPECT_EQ(_file->GetLastError(), 0u);
    _file->Close();
    uint64_t position = 0;
    EXPECT_FALSE(_file->Tell(position));
    EXPECT_EQ(position, fs::kInvalidPosition);
    EXPECT_EQ(_file->GetLastError(), static_cast<uint32_t>(EBADF));
    uint64_t size = 0;
    EXPECT_FALSE(_file->GetSize(size));
    EXPECT_EQ(size, fs::kInvalidPosition);
    char buffer[2];
    // A nonzero start shows that a failed read resets the count.
    uint32_t done = 7;
    EXPECT_FALSE(_file->Read(buffer, 2, done));
    EXPECT_EQ(done, 0u);
    EXPECT_FALSE(_file->ReadAt(0, buffer, 2, done, true));
    EXPECT_FALSE(_file->Flush());
    EXPECT_FALSE(_file->Lock(true));
    EXPECT_EQ(_file->GetLastError(), static_cast<uint32_t>(EBADF));
    // This call has no success flag: a failure looks like the zero time.
    EXPECT_EQ(_file->GetModifyTime(), fs::FileTime{});
    fs::FileTime a, b, c;
    EXPECT_FALSE(_file->GetTimes(a, b, c));
}

TEST_F(FileTest, ExclusiveLockRefusesOtherOpens) {
    // A second handle in the same process. POSIX record locks belong to the process and wouldn't
    // conflict here, so the lock has to belong to the open handle.
    std::unique_ptr<fs::IFile> other = fs::GetFS().OpenFile(_path, kRead);
    ASSERT_NE(other, nullptr);
    ASSERT_TRUE(_file->Lock(true));
    EXPECT_FALSE(other->TryLock(false));
    // TryLock gives up at once with EAGAIN, where Lock would be expected to wait.
    EXPECT_EQ(other->GetLastError(), static_cast<uint32_t>(EAGAIN));
    ASSERT_TRUE(_file->Unlock());
    // A handle opened only for reading may still take the exclusive lock.
    EXPECT_TRUE(other->TryLock(true));
    EXPECT_FALSE(_file->TryLock(false));
    ASSERT_TRUE(other->Unlock());
}

TEST_F(FileTest, SharedLocksCoexist) {
    std::unique_ptr<fs::IFile> other = fs::GetFS().OpenFile(_path, kRead);
    ASSERT_NE(other, nullptr);
    ASSERT_TRUE(_file->Lock(false));
    EXPECT_TRUE(other->TryLock(false));
}

TEST_F(FileTest, TimesAreSecondsAndNanosecondsSince1970) {
    using namespace std::chrono;
    // 2100-01-01 00:00:00.123456789 UTC: beyond 32-bit seconds.
    constexpr int64_t kSeconds = 4102444800;
    const auto written = file_clock::from_sys(sys_seconds(seconds(kSeconds))) + nanoseconds(123456789);
    std::filesystem::last_write_time(_path, time_point_cast<file_clock::duration>(written));

    EXPECT_EQ(_file->GetModifyTime(), (fs::FileTime{kSeconds, 123456789}));
    fs::FileTime creation, access, write;
    ASSERT_TRUE(_file->GetTimes(creation, access, write));
    EXPECT_EQ(write, (fs::FileTime{kSeconds, 123456789}));
    const int64_t now = duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
    // Birth time where the file system records it, else {0, 0}.
    if (creation != fs::FileTime{}) {
        // An hour's tolerance absorbs differences between the file system's clock and the
        // system's.
        EXPECT_NEAR(static_cast<double>(creation.seconds), static_cast<double>(now), 3600.0);
    }
    // The access time stays near the present although the write time was moved to 2100, so a
    // mix-up of the two outputs would show.
    EXPECT_NEAR(static_cast<double>(access.seconds), static_cast<double>(now), 3600.0);
    EXPECT_GE(creation.nanoseconds, 0);
    EXPECT_LT(creation.nanoseconds, 1000000000);
}

TEST_F(FileTest, WriteOnReadOnlyHandleFails) {
    std::unique_ptr<fs::IFile> reader = fs::GetFS().OpenFile(_path, kRead);
    ASSERT_NE(reader, nullptr);
    uint32_t done = 9;
    EXPECT_FALSE(reader->Write("x", 1, done));
    EXPECT_EQ(done, 0u);
    EXPECT_EQ(reader->GetLastError(), static_cast<uint32_t>(EBADF));
}

} // namespace
