/*
 * Checks how ConfigFromWords turns a list of words into the 64-bit option word. Each case names
 * the words and the expected result, mostly written as the default word with a few fields replaced
 * through With. One parameterised test runs them all and also requires the configuration outside
 * the option word to keep its default values.
 */
#include "wrapper/option_words.h"

#include "options/config.h"
#include "options/option_word.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using namespace aec;

const uint64_t kDefault = aec_GetDefaultConfig().options;

// Applies the fields from left to right on top of word, so a field listed twice keeps its last
// value.
uint64_t With(uint64_t word, std::initializer_list<std::pair<Field, uint64_t>> fields) {
    for (const auto& [field, value] : fields)
        word = SetField(word, field, value);
    return word;
}

struct WordsCase {
    const char* name;
    std::vector<std::string> words;
    uint64_t expected;
};

void PrintTo(const WordsCase& c, std::ostream* os) {
    *os << c.name;
}

class OptionWords : public testing::TestWithParam<WordsCase> {};

TEST_P(OptionWords, BuildTheOptionWord) {
    const WordsCase& c = GetParam();
    const aec_Config config = ConfigFromWords(c.words);
    // Hexadecimal output lets a mismatch be read digit by digit as fields of the word.
    EXPECT_EQ(config.options, c.expected) << std::hex << config.options << " != " << c.expected;
    // Words reach only the option word, so the mask and the delay must come through untouched in
    // every case.
    EXPECT_EQ(config.capMask, kDefaultCapMask);
    EXPECT_EQ(config.refDelayMs, 0);
}

// Order matters in these cases. For -opt1001 then -wb+, the first word sets 0x1001 and the second
// changes only the rate field, giving 0x1002; with -uwb before -opt0 the earlier rate is lost. A
// word without a leading minus ends the list, while an unknown one with a minus is passed over.
// Seventeen digits push the first one out of the 64 bits.
INSTANTIATE_TEST_SUITE_P(
    Table, OptionWords,
    testing::Values(
        WordsCase{"NoWords", {}, kDefault},
        WordsCase{
            "VoiceClientDefault",
            {"-uwb", "-fpSin", "-fpRin", "-fpSout", "-miclvl1", "-micspeed1", "-miclimits0", "-echoSupp7"},
            With(kDefault, {{kRateMode, 5},
                            {kSinFormat, 2},
                            {kRinFormat, 2},
                            {kSoutFormat, 2},
                            {kMicLevelling, 1},
                            {kMicSpeed, 1},
                            {kMicLimits, 0},
                            {kEchoSupp, 7}})},
        WordsCase{"FirstWordWithoutMinusStops", {"uwb", "-uwb"}, kDefault},
        WordsCase{"StopsAtWordWithoutMinus", {"-wb", "x", "-uwb"}, With(kDefault, {{kRateMode, 1}})},
        WordsCase{"EmptyWordStops", {"-wb", "", "-uwb"}, With(kDefault, {{kRateMode, 1}})},
        WordsCase{"DigitOutsideTable", {"-echoSupp8"}, kDefault},
        WordsCase{"CapitalLetter", {"-EchoSupp7"}, kDefault}, WordsCase{"UpperCaseRate", {"-UWB"}, kDefault},
        WordsCase{"LoneMinus", {"-"}, kDefault}, WordsCase{"TrailingText", {"-uwbx"}, kDefault},
        WordsCase{"LaterWordWins", {"-nb", "-uwb", "-swb"}, With(kDefault, {{kRateMode, 3}})},
        WordsCase{"OptThenRows", {"-opt1001", "-wb+"}, 0x1002}, WordsCase{"OptAlone", {"-opt1001"}, 0x1001},
        WordsCase{"OptReplacesEarlierRows", {"-uwb", "-opt0"}, 0}, WordsCase{"OptWithoutDigits", {"-opt"}, 0},
        WordsCase{"OptStopsAtOtherCharacter", {"-optFFz12"}, 0xFF},
        WordsCase{"OptMixedCase", {"-optabcDEF"}, 0xABCDEF},
        WordsCase{"OptSixteenDigits", {"-optFFFFFFFFFFFFFFFF"}, ~uint64_t{0}},
        WordsCase{"OptKeepsLowSixtyFourBits", {"-opt123456789ABCDEF01"}, 0x23456789ABCDEF01ull},
        WordsCase{"SkippedWords", {"-omit", "-statlog", "-mips", "-uwb"}, With(kDefault, {{kRateMode, 5}})},
        WordsCase{"SkippedWordsDoNotStop", {"-mips", "-32bitSin"}, With(kDefault, {{kSinFormat, 1}})}),
    [](const auto& info) { return info.param.name; });

} // namespace
