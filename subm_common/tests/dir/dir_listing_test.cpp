/*
 * Lists a small folder through the map and vector listings, with and without a pattern, and checks
 * order, filters, path form and error codes. Each listing does its work on construction; GetResult
 * and GetLastError then give the outcome. The fixture's three files and one subfolder are the
 * baseline for the expected counts.
 */
#include "dir/dir_listing.h"

#include "support/file_text.h"
#include "support/temp_dir.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace {

class DirListingTest : public testing::Test {
protected:
    void SetUp() override {
        test::WriteFileText(dir.File("a.log"), "1");
        test::WriteFileText(dir.File("B.log"), "22");
        test::WriteFileText(dir.File("b.log"), "333");
        std::filesystem::create_directory(dir.File("sub"));
    }
    // Cuts the folder and one separator off each path and keeps the map's own order, so tests can
    // check sorting.
    std::vector<std::wstring> Names(const Dir::PathMap& map) {
        std::vector<std::wstring> names;
        for (const auto& [path, d] : map)
            names.push_back(path.substr(dir.WPath().size() + 1));
        return names;
    }
    test::TempDir dir;
};

TEST_F(DirListingTest, FilesOrderedWithoutCaseKeepingBoth) {
    Dir::DirMap listing(dir.WPath(), Dir::kFiles);
    // Running out of entries is the normal end of a listing, not a failure.
    EXPECT_EQ(listing.GetLastError(), fs::kNoMoreFiles);
    const auto result = listing.GetResult();
    // Names differing only in case sort next to each other but stay separate keys.
    EXPECT_EQ(Names(*result), (std::vector<std::wstring>{L"a.log", L"B.log", L"b.log"}));
    EXPECT_EQ(result->at(dir.WFile(L"b.log")).size, 3u);
}

TEST_F(DirListingTest, FlagsSelectKinds) {
    EXPECT_EQ(Names(*Dir::DirMap(dir.WPath(), Dir::kDirectories).GetResult()),
              std::vector<std::wstring>{L"sub"});
    EXPECT_EQ(Names(*Dir::DirMap(dir.WPath(), Dir::kDotEntries).GetResult()),
              (std::vector<std::wstring>{L".", L".."}));
}

TEST_F(DirListingTest, TrailingSeparatorAndBackslashesAreNormalised) {
    Dir::DirVector listing(dir.WPath() + L"\\", Dir::kFiles);
    const auto result = listing.GetResult();
    ASSERT_EQ(result->size(), 3u);
    for (const auto& p : *result)
        EXPECT_EQ(p.find(L"//"), std::wstring::npos) << p;
}

TEST_F(DirListingTest, RegexMatchesWholeNameIgnoringCase) {
    test::WriteFileText(dir.File("k.JSON"), "{}");
    test::WriteFileText(dir.File("k.json.bak"), "{}");
    // The pattern must cover the whole name: k.JSON fits despite its case, while k.json.bak has
    // text left over.
    Dir::DirVectorRegex listing(dir.WPath(), L".*\\.json", Dir::kFiles);
    EXPECT_EQ(*listing.GetResult(), std::vector<std::wstring>{dir.WFile(L"k.JSON")});
}

TEST_F(DirListingTest, BadPatternMatchesNothing) {
    // The group and bracket are never closed, so this is no valid expression. The folder does hold
    // files, so an empty result means that nothing matched.
    Dir::DirMapRegex listing(dir.WPath(), L"([", Dir::kFiles);
    EXPECT_TRUE(listing.GetResult()->empty());
}

TEST_F(DirListingTest, MissingFolderGivesEmptyResultAndCode) {
    Dir::DirMap listing(dir.WFile(L"missing"), Dir::kFiles);
    EXPECT_TRUE(listing.GetResult()->empty());
    EXPECT_TRUE(os::IsNotFound(listing.GetLastError()));
}

TEST_F(DirListingTest, InvalidUtf8NamesAreSkipped) {
    // The byte FF never occurs in UTF-8, so the name cannot be converted; the count stays at the
    // fixture's three.
    test::WriteFileText(dir.File("bad\xFF"), "x");
    Dir::DirMap listing(dir.WPath(), Dir::kFiles);
    EXPECT_EQ(listing.GetResult()->size(), 3u);
}

} // namespace
