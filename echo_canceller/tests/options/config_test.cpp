/*
 * Checks how a configuration is built and judged. Presets write a group of fields into a 64-bit
 * option word, and the default configuration is one such preset with a tail length added. The
 * table-driven part lays changes over that default, then asks aec_CheckConfig and aec_QueryMemory
 * for their verdicts under a capability mask. That mask holds upper limits for tail and delay as
 * well as bits that bar single modes or formats.
 */
#include "options/config.h"

#include "aec.h"
#include "options/option_word.h"

#include <gtest/gtest.h>

namespace {

using namespace aec;

// values is indexed by the profile number, 0 to 2, so each row reads across the three presets.
struct PresetRow {
    Field field;
    uint32_t values[3];
};

constexpr PresetRow kPresetRows[] = {
    {kEchoSupp, {2, 5, 0}},    {kArcLevel, {0, 2, 0}}, {kNoiseSupp, {2, 3, 3}}, {kNcSpeed, {0, 0, 1}},
    {kHdDepth, {0, 0, 3}},     {kHdAlg, {0, 0, 0}},    {kHdSpeed, {1, 1, 1}},   {kNlpProfile, {1, 1, 1}},
    {kNlpStrength, {3, 4, 4}}, {kCngLevel, {1, 3, 1}}, {kCngType, {2, 2, 2}},   {kCngShaping, {2, 2, 2}},
    {kCompProfile, {0, 1, 0}}, {kHpf, {1, 1, 1}},
};

// Collects the bits the presets own; its complement is what they must leave alone.
uint64_t PresetMask() {
    uint64_t mask = 0;
    for (const PresetRow& r : kPresetRows)
        mask |= FieldMask(r.field);
    return mask;
}

TEST(Presets, SetTheirFourteenFieldsAndNothingElse) {
    const uint64_t others = ~PresetMask();
    for (int profile = 0; profile < 3; ++profile) {
        // All zeros shows that the needed bits get set, and all ones shows that old bits are
        // cleared first. A preset that only ORed its values in would pass the first start and fail
        // the second.
        for (uint64_t start : {uint64_t{0}, ~uint64_t{0}}) {
            const uint64_t word = ApplyPresetFields(start, profile);
            for (const PresetRow& r : kPresetRows)
                EXPECT_EQ(GetField(word, r.field), r.values[profile]) << profile;
            EXPECT_EQ(word & others, start & others);
        }
    }
}

TEST(Presets, OtherProfileNumbersLeaveTheWord) {
    EXPECT_EQ(ApplyPresetFields(0x123456789ull, 3), 0x123456789ull);
    EXPECT_EQ(ApplyPresetFields(0x123456789ull, -1), 0x123456789ull);
}

TEST(DefaultConfig, IsPresetOneWithTail256AtNarrowband) {
    const aec_Config c = aec_GetDefaultConfig();
    EXPECT_EQ(c.callback, nullptr);
    EXPECT_EQ(c.user, nullptr);
    EXPECT_EQ(c.refDelayMs, 0);
    // Bits 0 to 5 are clear here; the table below sets bits in that range to bar rate modes.
    EXPECT_EQ(c.capMask, 0xFFFFC0u);
    // The tail is not one of the preset fields, so it is set on top of preset 1.
    EXPECT_EQ(c.options, SetField(ApplyPresetFields(0, 1), kTailMs, 256));
    EXPECT_EQ(GetField(c.options, kRateMode), 0u);
    EXPECT_EQ(GetField(c.options, kSinFormat), 0u);
    EXPECT_EQ(GetField(c.options, kMicLevelling), 0u);
}

// The two verdicts have separate fields because they can differ: the NoEchoPathRefusedByQuery row
// passes the check, yet the memory query returns 0.
struct CheckCase {
    const char* name;
    uint32_t mask;
    uint64_t options; // applied over the default option word
    // Bits cleared from the default word before options is ORed in. Without this the default tail
    // of 256 combined with 200 would read as 456.
    uint64_t optionsMask;
    int16_t delayMs;
    bool accepted;
    int queried; // what aec_QueryMemory returns with the mask in the config
};

void PrintTo(const CheckCase& c, std::ostream* os) {
    *os << c.name;
}

// Builds a word that is zero outside one field, so several fields can be joined with |.
constexpr uint64_t F(Field f, uint64_t v) {
    return SetField(0, f, v);
}
constexpr uint32_t kMask = kDefaultCapMask;
// SetField works on 64-bit words while the capability mask has 32 bits, hence the cast back.
constexpr uint32_t MaxTail(uint32_t ms) {
    return static_cast<uint32_t>(SetField(kMask, kMaskMaxTailMs, ms));
}
constexpr uint32_t MaxDelay(uint32_t ms) {
    return static_cast<uint32_t>(SetField(kMask, kMaskMaxDelayMs, ms));
}
// In the table, bit 5 bars rate mode 5, and bits 25 to 30 bar the 32-bit and float forms of Sin,
// Rin and Sout, in pairs.
constexpr uint32_t Bit(int b) {
    return 1u << b;
}

class CheckConfig : public testing::TestWithParam<CheckCase> {};

TEST_P(CheckConfig, AcceptsOnlyWhatTheMaskAllows) {
    const CheckCase& c = GetParam();
    aec_Config config = aec_GetDefaultConfig();
    // aec_CheckConfig gets the mask as an argument, but aec_QueryMemory gets only the
    // configuration, so the mask must be stored there too.
    config.capMask = c.mask;
    config.options = (config.options & ~c.optionsMask) | c.options;
    config.refDelayMs = c.delayMs;
    EXPECT_EQ(aec_CheckConfig(c.mask, &config), c.accepted);
    aec_MemTab memTab{};
    EXPECT_EQ(aec_QueryMemory(&memTab, &config), c.queried);
}

// Limits are tested on both sides: a largest tail of 200 admits 200 and refuses 201.
// DefaultTailAboveSmallMask changes no option, since the default 256 already exceeds 100. With
// kMaskNoEchoPath, the check passes only once both echo suppression and ARC are 0. A barred format
// leaves its neighbours usable, and 0x7E000000 sets bits 25 to 30 together to show that 16-bit
// samples remain accepted.
INSTANTIATE_TEST_SUITE_P(
    Table, CheckConfig,
    testing::Values(
        CheckCase{"Default", kMask, 0, 0, 0, true, 2},
        CheckCase{"EveryRateMode", kMask, F(kRateMode, 5), FieldMask(kRateMode), 0, true, 2},
        CheckCase{"RateModeSix", kMask, F(kRateMode, 6), FieldMask(kRateMode), 0, false, 0},
        CheckCase{"RateModeSeven", kMask, F(kRateMode, 7), FieldMask(kRateMode), 0, false, 0},
        CheckCase{"RateModeBarred", kMask | Bit(5), F(kRateMode, 5), FieldMask(kRateMode), 0, false, 0},
        CheckCase{"OtherRateModeBarred", kMask | Bit(5), F(kRateMode, 4), FieldMask(kRateMode), 0, true, 2},
        CheckCase{"EveryRateBarred", kMask | 0x3F, 0, 0, 0, false, 0},
        CheckCase{"TailAtLargest", MaxTail(200), F(kTailMs, 200), FieldMask(kTailMs), 0, true, 2},
        CheckCase{"TailAboveLargest", MaxTail(200), F(kTailMs, 201), FieldMask(kTailMs), 0, false, 0},
        CheckCase{"DefaultTailAboveSmallMask", MaxTail(100), 0, 0, 0, false, 0},
        CheckCase{"TailOf511", kMask, F(kTailMs, 511), FieldMask(kTailMs), 0, true, 2},
        CheckCase{"DelayAtLargest", MaxDelay(100), 0, 0, 100, true, 2},
        CheckCase{"DelayAboveLargest", MaxDelay(100), 0, 0, 101, false, 0},
        CheckCase{"NegativeDelay", kMask, 0, 0, -1, false, 0},
        CheckCase{"NoEchoPathWithEchoSupp", kMask | kMaskNoEchoPath, 0, 0, 0, false, 0},
        CheckCase{"NoEchoPathWithArc", kMask | kMaskNoEchoPath, F(kArcLevel, 1),
                  FieldMask(kEchoSupp) | FieldMask(kArcLevel), 0, false, 0},
        CheckCase{"NoEchoPathRefusedByQuery", kMask | kMaskNoEchoPath, 0,
                  FieldMask(kEchoSupp) | FieldMask(kArcLevel), 0, true, 0},
        CheckCase{"FloatEverywhere", kMask, F(kSinFormat, 2) | F(kRinFormat, 2) | F(kSoutFormat, 2),
                  FieldMask(kSinFormat) | FieldMask(kRinFormat) | FieldMask(kSoutFormat), 0, true, 2},
        CheckCase{"SinFormatThree", kMask, F(kSinFormat, 3), FieldMask(kSinFormat), 0, false, 0},
        CheckCase{"RinFormatThree", kMask, F(kRinFormat, 3), FieldMask(kRinFormat), 0, false, 0},
        CheckCase{"SoutFormatThree", kMask, F(kSoutFormat, 3), FieldMask(kSoutFormat), 0, false, 0},
        CheckCase{"Sin32BitBarred", kMask | Bit(25), F(kSinFormat, 1), FieldMask(kSinFormat), 0, false, 0},
        CheckCase{"SinFloatBarred", kMask | Bit(26), F(kSinFormat, 2), FieldMask(kSinFormat), 0, false, 0},
        CheckCase{"SinFloatAllowedWhen32BitBarred", kMask | Bit(25), F(kSinFormat, 2), FieldMask(kSinFormat),
                  0, true, 2},
        CheckCase{"Rin32BitBarred", kMask | Bit(27), F(kRinFormat, 1), FieldMask(kRinFormat), 0, false, 0},
        CheckCase{"RinFloatBarred", kMask | Bit(28), F(kRinFormat, 2), FieldMask(kRinFormat), 0, false, 0},
        CheckCase{"Sout32BitBarred", kMask | Bit(29), F(kSoutFormat, 1), FieldMask(kSoutFormat), 0, false, 0},
        CheckCase{"SoutFloatBarred", kMask | Bit(30), F(kSoutFormat, 2), FieldMask(kSoutFormat), 0, false, 0},
        CheckCase{"SixteenBitAlwaysAllowed", kMask | 0x7E000000u, 0, 0, 0, true, 2}),
    [](const auto& info) { return info.param.name; });

// A plain TEST, since it needs no table row; the parameterised cases are registered under
// Table/CheckConfig, so the names do not clash.
TEST(CheckConfig, RefusesMissingConfig) {
    EXPECT_FALSE(aec_CheckConfig(kMask, nullptr));
}

} // namespace
