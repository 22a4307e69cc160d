/*
 * Checks reading a whole file and three ways of writing one: raw bytes, converted text and durable
 * replacement. Files are prepared and inspected with separate test helpers, so a fault in the
 * reader cannot hide one in the writer. Failing cases look at the returned error and also at what
 * is left on disk.
 */
#include "dir/whole_file.h"

#include "support/file_text.h"
#include "support/temp_dir.h"

#include <cerrno>
#include <filesystem>
#include <gtest/gtest.h>

namespace {

class WholeFileTest : public testing::Test {
protected:
    test::TempDir dir;
};

TEST_F(WholeFileTest, ReadsEmptyAndLargeFiles) {
    test::WriteFileText(dir.File("empty"), "");
    // Old contents show that the read replaces the string even when the file is empty.
    std::string out = "junk";
    EXPECT_TRUE(fs::ReadWholeFile(dir.WFile(L"empty"), out).IsOk());
    EXPECT_EQ(out, "");

    // The odd 17 bytes keep the size from being a multiple of any usual buffer, so the last read
    // is a partial one. The fill takes in every byte value, zero included.
    std::string big(3 * 1024 * 1024 + 17, '\0');
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<char>(i * 31);
    test::WriteFileText(dir.File("big"), big);
    EXPECT_TRUE(fs::ReadWholeFile(dir.WFile(L"big"), out).IsOk());
    EXPECT_EQ(out, big);
}

TEST_F(WholeFileTest, MissingFileIsOpenError) {
    std::string out;
    const std::wstring path = dir.WFile(L"missing");
    ErrInfo r = fs::ReadWholeFile(path, out);
    // Marks the failure as handled; otherwise the object would report it to the log when
    // destroyed.
    r.SetChecked();
    EXPECT_FALSE(r.IsOk());
    EXPECT_EQ(r.GetErrCode(), ENOENT);
    EXPECT_EQ(r.GetErrStr(), L"open error: file \"" + path + L"\"");
    // ENOENT is 2, written in decimal and then in hex. The cut at 22 characters leaves out the
    // system's message text.
    EXPECT_EQ(r.ToString(true).substr(0, 22), L" ErrType=1 ErrCode=2/2");
}

TEST_F(WholeFileTest, DirectoryIsNotReadAsFile) {
    std::string out;
    ErrInfo r = fs::ReadWholeFile(dir.WPath(), out);
    r.SetChecked();
    EXPECT_FALSE(r.IsOk());
}

TEST_F(WholeFileTest, WriteTruncatesOrAppends) {
    const std::wstring path = dir.WFile(L"f");
    EXPECT_TRUE(fs::WriteToFile(path.c_str(), "abc", 3, false).IsOk()); // creates a missing file
    // With false the data is appended, so abc and de give abcde. The later call without the
    // argument truncates, leaving only x.
    EXPECT_TRUE(fs::WriteToFile(path.c_str(), "de", 2, false).IsOk());
    EXPECT_EQ(test::ReadFileText(dir.File("f")).value_or("<unreadable>"), "abcde");
    EXPECT_TRUE(fs::WriteToFile(path.c_str(), "x", 1).IsOk());
    EXPECT_EQ(test::ReadFileText(dir.File("f")).value_or("<unreadable>"), "x");
}

TEST_F(WholeFileTest, WriteIntoMissingFolderFails) {
    const std::wstring path = dir.WFile(L"no/such");
    ErrInfo r = fs::WriteToFile(path.c_str(), "x", 1);
    r.SetChecked();
    EXPECT_EQ(r.GetErrCode(), ENOENT);
    EXPECT_EQ(r.GetErrStr(), L"open error: file \"" + path + L"\"");
}

TEST_F(WholeFileTest, TextIsUtf8WithoutMarkAndStopsAtNul) {
    const std::wstring path = dir.WFile(L"t");
    EXPECT_TRUE(fs::WriteTextFile(path.c_str(), std::wstring(L"\u0416a")).IsOk());
    // The literal is split because a hex escape takes in all hex digits that follow: joined, the
    // letter a would become part of the escape.
    EXPECT_EQ(test::ReadFileText(dir.File("t")).value_or("<unreadable>"), "\xD0\x96"
                                                                          "a");
    // A narrow literal is passed as a pointer, so its length ends at the first NUL and cd is not
    // written.
    EXPECT_TRUE(fs::WriteTextFile(path.c_str(), "ab\0cd").IsOk());
    EXPECT_EQ(test::ReadFileText(dir.File("t")).value_or("<unreadable>"), "ab");
}

TEST_F(WholeFileTest, TextWithLoneSurrogateIsWrittenWithReplacementCharacter) {
    ASSERT_TRUE(test::WriteFileText(dir.File("t"), "old"));
    // Half of a surrogate pair stands for no character. It is written as U+FFFD, which is EF BF BD
    // in UTF-8, and the call still succeeds.
    const std::wstring text = L"Bob" + std::wstring(1, wchar_t(0xD800));
    EXPECT_TRUE(fs::WriteTextFile(dir.WFile(L"t").c_str(), text).IsOk());
    EXPECT_EQ(test::ReadFileText(dir.File("t")).value_or("<unreadable>"), "Bob\xEF\xBF\xBD");
}

TEST_F(WholeFileTest, UnconvertibleTextLeavesFileAsItWas) {
    ASSERT_TRUE(test::WriteFileText(dir.File("t"), "old"));
    const std::wstring path = dir.WFile(L"t");
    // One past the last Unicode code point, 10FFFF. The conversion has to fail before the file is
    // opened for writing, or the old text would already be gone.
    ErrInfo r = fs::WriteTextFile(path.c_str(), L"a" + std::wstring(1, wchar_t(0x110000)));
    r.SetChecked();
    EXPECT_EQ(r.GetErrCode(), EILSEQ);
    EXPECT_EQ(r.GetErrStr(), L"conversion error: file \"" + path + L"\"");
    EXPECT_EQ(test::ReadFileText(dir.File("t")).value_or("<unreadable>"), "old");
}

TEST_F(WholeFileTest, EmptyTextEmptiesFile) {
    ASSERT_TRUE(test::WriteFileText(dir.File("t"), "old"));
    EXPECT_TRUE(fs::WriteTextFile(dir.WFile(L"t").c_str(), std::wstring()).IsOk());
    EXPECT_EQ(test::ReadFileText(dir.File("t")).value_or("<unreadable>"), "");
}

TEST_F(WholeFileTest, DurableWriteReplacesWholeFileAndLeavesNoCompanion) {
    const std::wstring path = dir.WFile(L"settings.json");
    // Longer than the new text, so a tail left from the old contents would show.
    ASSERT_TRUE(test::WriteFileText(dir.File("settings.json"), "old content that is longer"));
    EXPECT_TRUE(fs::WriteFileDurably(path, "new").IsOk());
    EXPECT_EQ(test::ReadFileText(dir.File("settings.json")), "new");
    size_t entries = 0;
    // Counts every regular file in the folder: a companion left behind would make it two.
    for (const auto& e : std::filesystem::directory_iterator(dir.Path()))
        entries += e.is_regular_file();
    EXPECT_EQ(entries, 1u);
}

TEST_F(WholeFileTest, FailedDurableWriteKeepsOldFile) {
    std::filesystem::create_directory(dir.File("target"));
    ErrInfo r = fs::WriteFileDurably(dir.WFile(L"target"), "new"); // a folder cannot be replaced by a file
    r.SetChecked();
    EXPECT_FALSE(r.IsOk());
    EXPECT_TRUE(std::filesystem::is_directory(dir.File("target")));
    // Only the folder itself remains, so the failed write also removed its companion.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1);
}

} // namespace
