/*
 * Checks that the global file system is one object for all threads, then looks inside separate
 * implFS objects at the table that tracks what they have open. Files and finders take positions in
 * the same table and give them back when they are destroyed. Owners may outlive the file system
 * that made their objects, and those objects must then fail as closed.
 */
#include "fs/fs_holder.h"

#include "fs/os_file_handle.h"
#include "platform/impl_fs.h"
#include "support/temp_dir.h"

#include <array>
#include <cerrno>
#include <filesystem>
#include <gtest/gtest.h>
#include <latch>
#include <thread>

namespace {

using namespace fs::OpenFlags;

const fs::FSHolder g_holder;

// The directory iterator holds a descriptor of its own while counting, so the result includes it.
// Only differences between two counts are meaningful.
size_t OpenDescriptors() {
    size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
        ++count;
    return count;
}

// Needs a non-null file; a different implementation of IFile would make the reference cast throw
// std::bad_cast.
int32_t PositionOf(const std::unique_ptr<fs::IFile>& file) {
    return dynamic_cast<const fs::OsFileHandle&>(*file).GetTablePosition();
}

TEST(FSHolder, EveryThreadGetsTheSameObject) {
    constexpr size_t kThreads = 8;
    std::array<fs::IFS*, kThreads> seen{};
    // Holds each thread until all eight have made their holder, so the GetFS calls come as close
    // together as possible.
    std::latch start(kThreads);
    std::array<std::thread, kThreads> threads;
    for (size_t i = 0; i < kThreads; ++i) {
        // The index is captured by value since the loop goes on changing it; each thread then
        // writes only its own element, so no lock is needed.
        threads[i] = std::thread([&, i] {
            const fs::FSHolder holder;
            start.arrive_and_wait();
            seen[i] = &fs::GetFS();
        });
    }
    for (std::thread& t : threads)
        t.join();
    for (fs::IFS* fs : seen)
        EXPECT_EQ(fs, &fs::GetFS());
}

TEST(ImplFS, DeletedFilePositionIsReused) {
    const test::TempDir dir;
    fs::implFS files;
    auto first = files.OpenFile(dir.File("1"), kReadWrite);
    auto second = files.OpenFile(dir.File("2"), kReadWrite);
    auto third = files.OpenFile(dir.File("3"), kReadWrite);
    ASSERT_TRUE(first && second && third);
    EXPECT_EQ(PositionOf(first), 0);
    EXPECT_EQ(PositionOf(second), 1);
    EXPECT_EQ(PositionOf(third), 2);
    second.reset();
    EXPECT_EQ(files.GetTable().GetOpenCount(), 2);
    auto fourth = files.OpenFile(dir.File("4"), kReadWrite);
    ASSERT_NE(fourth, nullptr);
    // The position freed by the second file is filled before the table grows, so its length stays
    // 3.
    EXPECT_EQ(PositionOf(fourth), 1);
    EXPECT_EQ(files.GetTable().GetLength(), 3);
}

TEST(ImplFS, FindersShareTheTable) {
    const test::TempDir dir;
    fs::implFS files;
    fs::FileInfoW info;
    auto finder = files.FindFirst(dir.WPath(), info);
    ASSERT_NE(finder, nullptr);
    EXPECT_EQ(files.GetTable().GetOpenCount(), 1);
    // Closing ends the listing but keeps the table position; only destroying the object frees it.
    finder->Close();
    EXPECT_EQ(files.GetTable().GetOpenCount(), 1);
    finder.reset();
    EXPECT_EQ(files.GetTable().GetOpenCount(), 0);
}

TEST(ImplFS, DestroyingTheFileSystemClosesWhatIsOpen) {
    const test::TempDir dir;
    // Taken before anything is opened, so the file and the finder account for exactly two more.
    const size_t before = OpenDescriptors();
    auto files = std::make_unique<fs::implFS>();
    std::unique_ptr<fs::IFile> file = files->OpenFile(dir.File("f"), kReadWrite);
    fs::FileInfoW info;
    std::unique_ptr<fs::IFileFinder> finder = files->FindFirst(dir.WPath(), info);
    ASSERT_TRUE(file && finder);
    EXPECT_EQ(OpenDescriptors(), before + 2);
    // Destroyed before the file and the finder on purpose; their later destructors must not reach
    // into the table that is gone.
    files.reset();
    EXPECT_EQ(OpenDescriptors(), before);
    // The objects stay with their owners and now fail as closed.
    uint64_t position = 0;
    EXPECT_FALSE(file->Tell(position));
    EXPECT_EQ(file->GetLastError(), static_cast<uint32_t>(EBADF));
    EXPECT_FALSE(finder->FindNext(info));
}

TEST(ImplFS, LastErrorBelongsToItsObject) {
    const test::TempDir dir;
    fs::implFS one;
    fs::implFS other;
    EXPECT_FALSE(one.DeleteFile(dir.File("missing")));
    EXPECT_EQ(one.GetLastError(), static_cast<uint32_t>(ENOENT));
    EXPECT_EQ(other.GetLastError(), 0u);
}

} // namespace
