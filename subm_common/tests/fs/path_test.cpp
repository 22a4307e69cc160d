/*
 * Checks the path helpers in fs through tables of named cases. One table feeds NormalizePath an
 * input and compares the path it rewrites in place. The other holds results that the helper calls
 * in its rows have already produced, so its test body only compares two strings. Both tables share
 * one lambda that turns the name of a row into the test name, and PrintTo overloads supply the
 * text shown on failure. Two plain tests cover the separator character and the comparison without
 * case.
 */
#include "fs/path.h"

#include "fs/normalize_path.h"
#include "text/utf8.h"

#include <gtest/gtest.h>

namespace {

struct PathCase {
    const char* name;
    std::wstring input;
    std::wstring expected;
};

// GoogleTest finds this overload by argument-dependent lookup, so it must stay in the namespace of
// PathCase. The stream is narrow, hence the conversion of both wide paths to UTF-8.
void PrintTo(const PathCase& c, std::ostream* os) {
    *os << c.name << ": \"" << cmn::ToUtf8(c.input) << "\" -> \"" << cmn::ToUtf8(c.expected) << "\"";
}

// The generic parameter lets one lambda serve both PathCase and TextCase, as both have a name
// field. GoogleTest needs names that are unique within an instantiation and made only of letters,
// digits and underscores, so a new row must follow that.
auto CaseName = [](const auto& info) { return std::string(info.param.name); };

class NormalizePathTable : public testing::TestWithParam<PathCase> {};

TEST_P(NormalizePathTable, GivesExpectedPath) {
    // NormalizePath changes its argument, while GetParam gives a const reference, so the test
    // works on a copy.
    std::wstring path = GetParam().input;
    fs::NormalizePath(path);
    EXPECT_EQ(path, GetParam().expected);
}

// Paths without a leading separator. A ".." removes the component before it, and stays when there
// is none left: in "a/../../b" the first ".." removes "a", the second has nothing to remove, and
// the result is "../b". An empty component counts as a component, so in "a//../b" the ".." takes
// the empty one and leaves "a/b". Only whole "." and ".." components are special; "a.", ".b" and
// "..." are plain names.
INSTANTIATE_TEST_SUITE_P(
    Relative, NormalizePathTable,
    testing::Values(PathCase{"Empty", L"", L""}, PathCase{"Plain", L"a/b/c", L"a/b/c"},
                    PathCase{"DotDotRemovesComponent", L"a/b/../c", L"a/c"},
                    PathCase{"BackslashesBecomeSlashes", L"a\\b\\..\\c", L"a/c"},
                    PathCase{"MixedSlashes", L"a/b\\c", L"a/b/c"}, PathCase{"LeadingDot", L"./name", L"name"},
                    PathCase{"TrailingDot", L"name/.", L"name"}, PathCase{"SingleDot", L".", L""},
                    PathCase{"InnerDot", L"a/./b", L"a/b"}, PathCase{"DotsInARow", L"a/././b", L"a/b"},
                    PathCase{"DotDotOfFirstComponent", L"a/../b", L"b"},
                    PathCase{"DotDotToNothing", L"a/..", L""},
                    PathCase{"LeadingDotDotStays", L"../a", L"../a"},
                    PathCase{"DotDotAboveStartStays", L"a/../../b", L"../b"},
                    PathCase{"DotThenDotDotStays", L"./../b", L"../b"},
                    PathCase{"TwoLevelsUp", L"a/b/../../c", L"c"},
                    PathCase{"DotDotAfterStayingDotDot", L"../a/../b", L"../b"},
                    PathCase{"EmptyComponentStays", L"a//b", L"a//b"},
                    PathCase{"EmptyComponentRemovedByDotDot", L"a//../b", L"a/b"},
                    PathCase{"TrailingSeparatorStays", L"a/b/", L"a/b/"},
                    PathCase{"TrailingSeparatorAfterDotDot", L"a/b/../", L"a/"},
                    PathCase{"TrailingSeparatorAfterDot", L"a/b/./", L"a/b/"},
                    PathCase{"DotsInNames", L"a./.b/...", L"a./.b/..."},
                    PathCase{"DriveLettersAreNames", L"c:/../x", L"x"}),
    CaseName);

// Paths with a leading separator, which survives even when nothing else does: "/a/.." gives "/". A
// ".." that would climb above the root is kept, so "/a/../../b" becomes "/../b". Two leading
// slashes get no special meaning: in "//a/../b" the ".." removes "a" and the empty component
// before it remains, giving "//b".
INSTANTIATE_TEST_SUITE_P(Rooted, NormalizePathTable,
                         testing::Values(PathCase{"Root", L"/", L"/"}, PathCase{"RootDot", L"/.", L"/"},
                                         PathCase{"RootDotSlash", L"/./", L"/"},
                                         PathCase{"RootedPlain", L"/usr/bin", L"/usr/bin"},
                                         PathCase{"RootedDotDot", L"/usr/lib/../bin", L"/usr/bin"},
                                         PathCase{"FirstComponentRemoved", L"/a/../b", L"/b"},
                                         PathCase{"RootedToEmpty", L"/a/..", L"/"},
                                         PathCase{"AboveRootStays", L"/..", L"/.."},
                                         PathCase{"AboveRootAfterComponent", L"/a/../../b", L"/../b"},
                                         PathCase{"BackslashRoot", L"\\a\\.\\b", L"/a/b"},
                                         PathCase{"NoNetworkRoot", L"//server/share/../x", L"//server/x"},
                                         PathCase{"DoubleSlashDotDot", L"//a/../b", L"//b"},
                                         PathCase{"RootedTrailingSeparator", L"/a/b/", L"/a/b/"}),
                         CaseName);

// The actual text is computed by the row itself, so the helper under test runs while the
// parameters are generated, before the test body. A crash in a helper therefore shows up outside
// the test that names it.
struct TextCase {
    const char* name;
    std::wstring actual;
    std::wstring expected;
};

void PrintTo(const TextCase& c, std::ostream* os) {
    *os << c.name;
}

class PathTextTable : public testing::TestWithParam<TextCase> {};

TEST_P(PathTextTable, GivesExpectedText) {
    EXPECT_EQ(GetParam().actual, GetParam().expected);
}

// AppendSeparator works in place; taking the path by value and returning it makes the call an
// expression that fits in a table row.
std::wstring Appended(std::wstring path) {
    fs::AppendSeparator(path);
    return path;
}

std::wstring Stripped(std::wstring path) {
    fs::StripTrailingSeparator(path);
    return path;
}

// The rows with a NUL pass an explicit length, because building the string from the literal alone
// would stop at the NUL and lose it. A trailing NUL is dropped before the separator is handled:
// "a" plus NUL becomes "a/", and "a/" plus NUL is stripped to "a". A lone NUL gives an empty
// string, unlike an empty path, which becomes "/". Stripping takes one separator only, so "a//"
// keeps its first.
INSTANTIATE_TEST_SUITE_P(Separators, PathTextTable,
                         testing::Values(TextCase{"AppendToName", Appended(L"a"), L"a/"},
                                         TextCase{"AppendKeepsOne", Appended(L"a/"), L"a/"},
                                         TextCase{"AppendToEmpty", Appended(L""), L"/"},
                                         TextCase{"AppendDropsNul", Appended(std::wstring(L"a\0", 2)), L"a/"},
                                         TextCase{"AppendToSingleNul", Appended(std::wstring(1, L'\0')), L""},
                                         TextCase{"WithTrailing", fs::WithTrailingSeparator(L"/x"), L"/x/"},
                                         TextCase{"StripOne", Stripped(L"a//"), L"a/"},
                                         TextCase{"StripNone", Stripped(L"a"), L"a"},
                                         TextCase{"StripNulThenSeparator", Stripped(std::wstring(L"a/\0", 3)),
                                                  L"a"},
                                         TextCase{"StripRoot", Stripped(L"/"), L""}),
                         CaseName);

// The joined path has a single separator between the parts, whether or not the directory brings
// one, and a trailing separator on the name is dropped. An empty directory still yields the
// separator, so the result "/name" is rooted.
INSTANTIATE_TEST_SUITE_P(
    Join, PathTextTable,
    testing::Values(TextCase{"DirectoryAndName", fs::JoinPath(L"dir", L"name"), L"dir/name"},
                    TextCase{"DirectoryWithSeparator", fs::JoinPath(L"dir/", std::wstring(L"name")),
                             L"dir/name"},
                    TextCase{"NameWithSeparator", fs::JoinPath(L"dir", L"name/"), L"dir/name"},
                    TextCase{"EmptyDirectory", fs::JoinPath(L"", L"name"), L"/name"},
                    TextCase{"RootDirectory", fs::JoinPath(L"/", L"etc"), L"/etc"}),
    CaseName);

// The two functions treat a trailing separator differently: for "a/b/" ParentPath cuts at the last
// separator and gives "a/b", while LastPathComponent looks past it and gives "b". A bare name has
// no last component here: both "name" and "name/" give an empty string, but "/name" gives "name".
INSTANTIATE_TEST_SUITE_P(
    Components, PathTextTable,
    testing::Values(TextCase{"ParentOfFile", fs::ParentPath(L"/a/b/c.txt"), L"/a/b"},
                    TextCase{"ParentOfTrailingSeparator", fs::ParentPath(L"a/b/"), L"a/b"},
                    TextCase{"ParentOfBareName", fs::ParentPath(L"name"), L""},
                    TextCase{"ParentOfRootedName", fs::ParentPath(L"/name"), L""},
                    TextCase{"LastOfPath", fs::LastPathComponent(L"/a/b/c.txt"), L"c.txt"},
                    TextCase{"LastOfTrailingSeparator", fs::LastPathComponent(L"a/b/"), L"b"},
                    TextCase{"LastOfBareName", fs::LastPathComponent(L"name"), L""},
                    TextCase{"LastOfNameWithSeparator", fs::LastPathComponent(L"name/"), L""},
                    TextCase{"LastOfRootedName", fs::LastPathComponent(L"/name"), L"name"},
                    TextCase{"LastOfEmpty", fs::LastPathComponent(L""), L""}),
    CaseName);

TEST(Path, SeparatorIsSlash) {
    EXPECT_EQ(fs::PathSeparator(), L'/');
}

TEST(Path, CompareNoCaseOrdersListings) {
    // By raw character code 'B' comes before 'a', so this row fails if case is not ignored.
    EXPECT_LT(fs::CompareNoCase(L"a.log", L"B.log"), 0);
    EXPECT_EQ(fs::CompareNoCase(L"K.JSON", L"k.json"), 0);
    // The first characters are the upper and lower case of one Cyrillic letter and must count as
    // equal, which leaves 'b' against 'A' to decide. Comparing raw codes would give the opposite
    // sign, as 0x0416 is less than 0x0436.
    EXPECT_GT(fs::CompareNoCase(L"\u0416b", L"\u0436A"), 0);
}

} // namespace
