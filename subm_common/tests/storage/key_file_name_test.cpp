/*
 * Checks how a type id and a key become a file name, and how control characters are detected and
 * made visible. Thirteen characters turn into a dot and a letter and other characters stay as they
 * are; the path is then the directory, the escaped type id, a hyphen, the escaped key and ".json".
 */
#include "storage/key_file_name.h"

#include <gtest/gtest.h>
#include <ostream>
#include <string>

namespace {

struct EscapeCase {
    wchar_t character;
    const wchar_t* written;
};

// Prints the code point instead of the character, so a failure message stays readable.
void PrintTo(const EscapeCase& c, std::ostream* os) {
    *os << "U+" << std::hex << static_cast<uint32_t>(c.character);
}

class EscapeTableTest : public ::testing::TestWithParam<EscapeCase> {};

TEST_P(EscapeTableTest, CharacterIsWrittenAsDotAndLetter) {
    const EscapeCase& c = GetParam();
    EXPECT_EQ(Storage::EscapeFileNamePart(std::wstring(1, c.character)), c.written);
    // The same character between two letters shows that the neighbours are untouched: a:b gives
    // a.Cb.
    EXPECT_EQ(Storage::EscapeFileNamePart(L"a" + std::wstring(1, c.character) + L"b"),
              std::wstring(L"a") + c.written + L"b");
}

INSTANTIATE_TEST_SUITE_P(Thirteen, EscapeTableTest,
                         ::testing::Values(EscapeCase{L'"', L".q"}, EscapeCase{L'%', L".P"},
                                           EscapeCase{L'\'', L".a"}, EscapeCase{L'*', L".A"},
                                           EscapeCase{L',', L".c"}, EscapeCase{L'/', L".S"},
                                           EscapeCase{L':', L".C"}, EscapeCase{L';', L".s"},
                                           EscapeCase{L'?', L".Q"}, EscapeCase{L'\\', L".B"},
                                           EscapeCase{L'^', L".u"}, EscapeCase{L'`', L".b"},
                                           EscapeCase{L'~', L".T"}));

TEST(KeyFileNameTest, EveryOtherCharacterIsKept) {
    const std::wstring kept = L"<>|.-_ azAZ09\u00e9\u4e2d\U0001F600!#$&()+=@[]{}";
    EXPECT_EQ(Storage::EscapeFileNamePart(kept), kept);
}

TEST(KeyFileNameTest, PathJoinsEscapedTypeIdAndKey) {
    EXPECT_EQ(Storage::KeyFilePath(L"/s/", L"T", L"a:b"), L"/s/T-a.Cb.json");
    EXPECT_EQ(Storage::KeyFilePath(L"/s/", L"DesktopConfig", L"DesktopConfig0"),
              L"/s/DesktopConfig-DesktopConfig0.json");
    // Dots are kept and each slash becomes .S, so "../x" gives "...Sx" and the result stays a
    // single name inside /s/.
    EXPECT_EQ(Storage::KeyFilePath(L"/s/", L"../x", L"/etc/passwd"), L"/s/...Sx-.Setc.Spasswd.json");
}

TEST(KeyFileNameTest, ControlCharactersAreFoundAndEscaped) {
    EXPECT_FALSE(Storage::HasControlCharacter(L"plain key \u00a0"));
    // The explicit length keeps the NUL; built from the bare literal, the string would end after
    // "a".
    EXPECT_TRUE(Storage::HasControlCharacter(std::wstring(L"a\0b", 3)));
    EXPECT_TRUE(Storage::HasControlCharacter(L"a\nb"));
    EXPECT_TRUE(Storage::HasControlCharacter(L"\u007f"));
    EXPECT_TRUE(Storage::HasControlCharacter(L"\u0085"));
    EXPECT_EQ(Storage::EscapeControlCharacters(L"a\r\nb\u001f"), L"a\\u000D\\u000Ab\\u001F");
    EXPECT_EQ(Storage::EscapeControlCharacters(std::wstring(L"x\0", 2)), L"x\\u0000");
}

} // namespace
