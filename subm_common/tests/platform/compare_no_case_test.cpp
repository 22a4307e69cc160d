/*
 * Checks a case-insensitive wide string comparison for equality and order, beyond ASCII and apart
 * from the process locale. Only the sign of the result is compared, since the size of a nonzero
 * result is not part of the check.
 */
#include "platform/compare_no_case.h"

#include <clocale>
#include <gtest/gtest.h>

namespace {

int Sign(int value) {
    return (value > 0) - (value < 0);
}

struct CompareCase {
    const char* name;
    const wchar_t* a;
    const wchar_t* b;
    int sign;
};

void PrintTo(const CompareCase& c, std::ostream* os) {
    *os << c.name;
}

class CompareNoCaseTable : public testing::TestWithParam<CompareCase> {};

TEST_P(CompareNoCaseTable, OrdersIgnoringCase) {
    EXPECT_EQ(Sign(os::CompareNoCase(GetParam().a, GetParam().b)), GetParam().sign);
    // Swapping the arguments must flip the sign, which catches a comparison that folds only one
    // side.
    EXPECT_EQ(Sign(os::CompareNoCase(GetParam().b, GetParam().a)), -GetParam().sign);
}

// The underscore (0x5F) lies between 'A' (0x41) and 'a' (0x61), so the expected -1 holds only if
// letters are compared in lower case. In AsciiOrder a plain comparison would put 'B' before 'a'.
INSTANTIATE_TEST_SUITE_P(Cases, CompareNoCaseTable,
                         testing::Values(CompareCase{"AsciiEqual", L"Storage.JSON", L"storage.json", 0},
                                         CompareCase{"AsciiOrder", L"a.log", L"B.log", -1},
                                         CompareCase{"Cyrillic", L"\u0416\u0443\u0440\u043d\u0430\u043b",
                                                     L"\u0436\u0423\u0420\u041d\u0410\u041b", 0},
                                         CompareCase{"Accented", L"\u00c9t\u00e9", L"\u00e9T\u00c9", 0},
                                         CompareCase{"Prefix", L"abc", L"ABCD", -1},
                                         CompareCase{"Empty", L"", L"", 0},
                                         CompareCase{"UnderscoreBeforeLetters", L"_", L"A", -1},
                                         CompareCase{"AboveBmp", L"\U0001F600", L"\U0001F600", 0}),
                         [](const auto& info) { return info.param.name; });

TEST(CompareNoCase, IgnoresTheProcessLocale) {
    // Copied into a string because the next setlocale call may overwrite the buffer that the
    // returned pointer refers to.
    const std::string saved = std::setlocale(LC_ALL, nullptr);
    std::setlocale(LC_ALL, "C");
    EXPECT_EQ(os::CompareNoCase(L"\u0416", L"\u0436"), 0);
    std::setlocale(LC_ALL, saved.c_str());
}

} // namespace
