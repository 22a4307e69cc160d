/*
 * Checks the table that maps command-line style names to a value and a bit position in the option
 * word. Two tests walk the whole table for unique names and for values that fit their fields. The
 * others look up single names with FindOption, compare the row with the matching Field constant,
 * and apply it to a word. Table and constants describe the same bits separately, so a change of
 * layout has to reach both.
 */
#include "options/option_table.h"

#include "options/config.h"
#include "options/option_word.h"

#include <cctype>
#include <gtest/gtest.h>
#include <set>
#include <string>

namespace {

using namespace aec;

TEST(OptionTable, HasNinetyOneUniqueRows) {
    const auto table = OptionTable();
    ASSERT_EQ(table.size(), 91u);
    // The set drops repeated names, so its size equals the row count only when no name occurs
    // twice.
    std::set<std::string> names;
    for (const aec_Option& row : table)
        names.insert(row.name);
    EXPECT_EQ(names.size(), 91u);
    EXPECT_STREQ(table.front().name, "-nb");
    EXPECT_STREQ(table.back().name, "-fpSout");
}

TEST(OptionTable, EveryValueFitsItsField) {
    for (const aec_Option& row : OptionTable()) {
        EXPECT_GE(row.value, 0) << row.name;
        // A field of width bits holds 0 to 2^width - 1, so a width of 3 allows at most 7.
        EXPECT_LT(row.value, 1 << row.width) << row.name;
        // shift + width is the first bit above the field, so no field may reach past bit 52.
        EXPECT_LE(row.shift + row.width, 53) << row.name;
    }
}

struct RowCase {
    const char* name;
    Field field;
    uint32_t value;
    const char* description;
};

void PrintTo(const RowCase& c, std::ostream* os) {
    *os << c.name;
}

class OptionRow : public testing::TestWithParam<RowCase> {};

TEST_P(OptionRow, SetsItsFieldOnly) {
    const RowCase& c = GetParam();
    const aec_Option* row = FindOption(c.name);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->shift, c.field.shift);
    EXPECT_EQ(row->width, c.field.width);
    // The text is compared exactly, including the spaces that line up the columns.
    EXPECT_STREQ(row->description, c.description);
    // Starting from all ones shows that the field is cleared before the value goes in: for
    // -nlpStrength0 a plain OR would leave every bit set.
    const uint64_t ones = ~uint64_t{0};
    const uint64_t applied = ApplyOption(ones, *row);
    EXPECT_EQ(GetField(applied, c.field), c.value);
    // Filling the field with ones again restores the full word only if no bit outside it was
    // cleared.
    EXPECT_EQ(applied | FieldMask(c.field), ones);
}

INSTANTIATE_TEST_SUITE_P(
    Table, OptionRow,
    testing::Values(RowCase{"-nb", kRateMode, 0, "Sample rate:        8000 Hz (narrowband)"},
                    RowCase{"-wb+", kRateMode, 2, "Sample rate:        22050 Hz (wideband+)"},
                    RowCase{"-uwb", kRateMode, 5, "Sample rate:        48000 Hz (ultrawideband)"},
                    RowCase{"-echoSupp7", kEchoSupp, 7, "Echo suppression    7 (strongest)"},
                    RowCase{"-arcLevel2", kArcLevel, 2, "ARC level           2 (bigger)"},
                    RowCase{"-noiseSupp3", kNoiseSupp, 3, "Noise suppression   3"},
                    RowCase{"-ncSpeed1", kNcSpeed, 1, "NC speed            1 (fast)"},
                    RowCase{"-hdDepth3", kHdDepth, 3, "Half-duplex         3 (true)"},
                    RowCase{"-hdAlg1", kHdAlg, 1, "Half-duplex alg.    1 (soft)"},
                    RowCase{"-hdSpeed2", kHdSpeed, 2, "Half-duplex speed   2 (faster)"},
                    RowCase{"-nlpProfile3", kNlpProfile, 3, "NLP profile         3 (agressive)"},
                    RowCase{"-nlpStrength0", kNlpStrength, 0, "NLP strength        0 (off)"},
                    RowCase{"-cngLevel5", kCngLevel, 5, "CNG level           5"},
                    RowCase{"-cngType1", kCngType, 1, "CNG type            1 (spectrum shaping)"},
                    RowCase{"-cngShaping2", kCngShaping, 2, "CNG shaping         2 (moderate)"},
                    RowCase{"-compProfile6", kCompProfile, 6, "Companding          6 (fixed gain 9 dB)"},
                    RowCase{"-hpf1", kHpf, 1, "HPF                 1 (on)"},
                    RowCase{"-miclvl1", kMicLevelling, 1, "Mic.levelling       1 (internal)"},
                    RowCase{"-micspeed0", kMicSpeed, 0, "Mic.levelling speed 0 (slow)"},
                    RowCase{"-miclimits3", kMicLimits, 3, "Mic.gain limits     3 (-18...+24dB)"},
                    RowCase{"-32bitSin", kSinFormat, 1, "Sin format          1 (32-bit)"},
                    RowCase{"-fpRin", kRinFormat, 2, "Rin format          2 (floating point)"},
                    RowCase{"-16bitSout", kSoutFormat, 0, "Sout format         0 (16-bit)"}),
    [](const auto& info) {
        // GoogleTest accepts only letters, digits and underscores in these names, so -wb+ becomes
        // _wb_. The cast matters because isalnum is undefined for negative char values.
        std::string name;
        for (const char* p = info.param.name; *p; ++p)
            name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
        return name;
    });

// The near misses cover wrong case, a level one past 7, a trailing space and a missing dash:
// lookup neither trims nor corrects its input.
TEST(OptionTable, LookupIsExactAndCaseSensitive) {
    EXPECT_EQ(FindOption("-EchoSupp7"), nullptr);
    EXPECT_EQ(FindOption("-echoSupp8"), nullptr);
    EXPECT_EQ(FindOption("-uwb "), nullptr);
    EXPECT_EQ(FindOption("uwb"), nullptr);
    EXPECT_EQ(FindOption(""), nullptr);
}

} // namespace
