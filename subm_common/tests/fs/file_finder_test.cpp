/*
 * Lists a small real directory through the finder interface and checks names, sizes, attributes,
 * times and end codes. FindFirst both opens the listing and fills in its first entry, FindNext
 * overwrites the same record until it returns false, and the code read afterwards tells a finished
 * listing from a broken one. When no finder comes back, the code has to be asked of the file
 * system object instead. The fixture makes two files and a directory; with "." and ".." that gives
 * the five entries which the counts below start from.
 */
#include "fs/fs_holder.h"
#include "support/file_text.h"
#include "support/temp_dir.h"
#include "text/utf8.h"

#include <cerrno>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>

namespace {

namespace stdfs = std::filesystem;

class FileFinderTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(_dir.IsValid());
        ASSERT_TRUE(test::WriteFileText(_dir.File("a.log"), "12345"));
        ASSERT_TRUE(test::WriteFileText(_dir.File("B.log"), ""));
        ASSERT_TRUE(stdfs::create_directory(_dir.File("sub")));
    }

    // Every entry of the listing by name; the finder's last code at the end.
    std::map<std::wstring, fs::FileDescription> ListWide(const std::wstring& directory, uint32_t& endCode) {
        // Keyed by name, so the checks don't depend on the order in which the directory yields its
        // entries.
        std::map<std::wstring, fs::FileDescription> entries;
        fs::FileInfoW info;
        std::unique_ptr<fs::IFileFinder> finder = fs::GetFS().FindFirst(directory, info);
        if (finder == nullptr) {
            endCode = fs::GetFS().GetLastError();
            return entries;
        }
        // The record already holds an entry here, so it is stored before FindNext replaces it; a
        // plain while loop would lose the first one.
        do
            entries.emplace(info.name, info);
        while (finder->FindNext(info));
        // Has to be read after FindNext has returned false, since that call sets the code.
        endCode = finder->GetLastError();
        return entries;
    }

    test::TempDir _dir;
};

TEST_F(FileFinderTest, ListsEveryEntryThenNoMoreFiles) {
    uint32_t endCode = 0;
    const auto entries = ListWide(_dir.WPath(), endCode);
    EXPECT_EQ(endCode, fs::kNoMoreFiles);
    ASSERT_EQ(entries.size(), 5u);
    EXPECT_TRUE(entries.contains(L"."));
    EXPECT_TRUE(entries.contains(L".."));
    EXPECT_EQ(entries.at(L"a.log").size, 5u);
    EXPECT_EQ(entries.at(L"a.log").attributes, 0u);
    EXPECT_EQ(entries.at(L"B.log").size, 0u);
    EXPECT_EQ(entries.at(L"sub").attributes, fs::Attributes::kDirectory);
    EXPECT_EQ(entries.at(L"sub").size, 0u);
    EXPECT_EQ(entries.at(L".").attributes, fs::Attributes::kDirectory);
}

TEST_F(FileFinderTest, TrailingSeparatorNamesTheSameDirectory) {
    uint32_t endCode = 0;
    EXPECT_EQ(ListWide(_dir.WPath() + L"/", endCode).size(), 5u);
}

TEST_F(FileFinderTest, DescribesTimesAndReadOnly) {
    using namespace std::chrono;
    // The time point cast below is needed because the sum may have a finer tick than
    // last_write_time accepts.
    const auto stamp = file_clock::from_sys(sys_seconds(seconds(1600000000))) + nanoseconds(5000);
    stdfs::last_write_time(_dir.File("a.log"), time_point_cast<file_clock::duration>(stamp));
    // Replaces the whole mode, so no write bit is left, and that is what reads as kReadOnly.
    stdfs::permissions(_dir.File("a.log"), stdfs::perms::owner_read);
    uint32_t endCode = 0;
    const auto entries = ListWide(_dir.WPath(), endCode);
    EXPECT_EQ(entries.at(L"a.log").lastWriteTime, (fs::FileTime{1600000000, 5000}));
    EXPECT_EQ(entries.at(L"a.log").attributes, fs::Attributes::kReadOnly);
}

TEST_F(FileFinderTest, SkipsNamesThatAreNotUtf8) {
    // The bytes ff and fe never occur in UTF-8, while d0 96 is the encoding of U+0416. The first
    // file is passed over without ending the listing, so five entries grow to six, not seven.
    ASSERT_TRUE(test::WriteFileText(_dir.File("bad\xff\xfe.log"), "x"));
    ASSERT_TRUE(test::WriteFileText(_dir.File("\xd0\x96.log"), "x"));
    uint32_t endCode = 0;
    const auto entries = ListWide(_dir.WPath(), endCode);
    EXPECT_EQ(endCode, fs::kNoMoreFiles);
    EXPECT_EQ(entries.size(), 6u);
    EXPECT_TRUE(entries.contains(L"\u0416.log"));
}

TEST_F(FileFinderTest, Utf8FormGivesUtf8Names) {
    ASSERT_TRUE(test::WriteFileText(_dir.File("\xd0\x96.log"), "abc"));
    fs::FileInfoA info;
    std::unique_ptr<fs::IFileFinder> finder = fs::GetFS().FindFirst(_dir.Path(), info);
    ASSERT_NE(finder, nullptr);
    std::map<std::string, uint64_t> sizes;
    do
        sizes.emplace(info.name, info.size);
    while (finder->FindNext(info));
    EXPECT_EQ(finder->GetLastError(), fs::kNoMoreFiles);
    EXPECT_EQ(sizes.at("\xd0\x96.log"), 3u);
    EXPECT_EQ(sizes.size(), 6u);
}

TEST_F(FileFinderTest, MissingEmptyOrFileDirectoryFails) {
    uint32_t endCode = 0;
    EXPECT_TRUE(ListWide(_dir.WFile(L"missing"), endCode).empty());
    EXPECT_EQ(endCode, static_cast<uint32_t>(ENOENT));
    EXPECT_TRUE(ListWide(_dir.WFile(L"a.log"), endCode).empty());
    EXPECT_EQ(endCode, static_cast<uint32_t>(ENOTDIR));
    // An empty path is an error and doesn't fall back to the current directory.
    EXPECT_TRUE(ListWide(L"", endCode).empty());
    EXPECT_EQ(endCode, static_cast<uint32_t>(ENOENT));
    fs::FileInfoA info;
    EXPECT_EQ(fs::GetFS().FindFirst(std::string("\xff"), info), nullptr);
    EXPECT_EQ(fs::GetFS().GetLastError(), static_cast<uint32_t>(ENOENT));
}

TEST_F(FileFinderTest, ClosedFinderFails) {
    fs::FileInfoW info;
    std::unique_ptr<fs::IFileFinder> finder = fs::GetFS().FindFirst(_dir.WPath(), info);
    ASSERT_NE(finder, nullptr);
    finder->Close();
    EXPECT_EQ(finder->GetLastError(), 0u);
    fs::FileInfoW untouched;
    // A value no listing here would give, so a failed FindNext that wrote to the record would
    // show.
    untouched.size = 77;
    EXPECT_FALSE(finder->FindNext(untouched));
    EXPECT_EQ(finder->GetLastError(), static_cast<uint32_t>(EBADF));
    EXPECT_EQ(untouched.size, 77u);
    // Closing again must be tolerated, as must the destructor that follows.
    finder->Close();
}

} // namespace
