/*
 * Builds the default option word from a table of presets and checks a configuration against a
 * capability mask. A preset replaces only its own fields, so the default starts from a zero word
 * and sets the tail length separately. The check reads the fields back and refuses the
 * configuration at the first one the mask does not permit.
 */
#include "options/config.h"

#include "aec.h"
#include "options/option_word.h"

#include <array>
#include <cstddef>

namespace aec {
namespace {

struct PresetField {
    Field field;
    std::array<uint8_t, kPresetCount> values;
};

// aec_PresetOptions: one row per field, one column per profile.
constexpr std::array<PresetField, 14> kPresets = {{
    {kEchoSupp, {2, 5, 0}},
    {kArcLevel, {0, 2, 0}},
    {kNoiseSupp, {2, 3, 3}},
    {kNcSpeed, {0, 0, 1}},
    {kHdDepth, {0, 0, 3}},
    {kHdAlg, {0, 0, 0}},
    {kHdSpeed, {1, 1, 1}},
    {kNlpProfile, {1, 1, 1}},
    {kNlpStrength, {3, 4, 4}},
    {kCngLevel, {1, 3, 1}},
    {kCngType, {2, 2, 2}},
    {kCngShaping, {2, 2, 2}},
    {kCompProfile, {0, 1, 0}},
    {kHpf, {1, 1, 1}},
}};

constexpr int kDefaultPreset = 1;

// A set bit bars a format: no32BitBit the 32-bit one, the bit above it float. 16-bit cannot be
// barred, and the field value 3 is refused.
bool FormatAllowed(uint32_t format, uint32_t mask, int no32BitBit) {
    if (format == kFormat16Bit)
        return true;
    if (format == kFormat32Bit)
        return (mask & (1u << no32BitBit)) == 0;
    if (format == kFormatFloat)
        return (mask & (1u << (no32BitBit + 1))) == 0;
    return false;
}

} // namespace

uint64_t ApplyPresetFields(uint64_t word, int profile) {
    if (profile < 0 || profile >= kPresetCount)
        return word;
    for (const PresetField& p : kPresets)
        word = SetField(word, p.field, p.values[static_cast<size_t>(profile)]);
    return word;
}

} // namespace aec

aec_Config aec_GetDefaultConfig() {
    aec_Config config;
    config.capMask = aec::kDefaultCapMask;
    config.options =
        aec::SetField(aec::ApplyPresetFields(0, aec::kDefaultPreset), aec::kTailMs, aec::kDefaultTailMs);
    return config;
}

bool aec_CheckConfig(uint32_t capMask, const aec_Config* config) {
    using namespace aec;
    if (!config)
        return false;
    const uint64_t word = config->options;
    const uint32_t rate = GetField(word, kRateMode);
    // The range test comes first because the 3-bit field can hold 6 and 7, and those mask bits
    // belong to the tail limit.
    if (rate > 5 || (capMask & (1u << rate)) != 0)
        return false;
    if (GetField(word, kTailMs) > GetField(capMask, kMaskMaxTailMs))
        return false;
    if (config->refDelayMs < 0 ||
        static_cast<uint32_t>(config->refDelayMs) > GetField(capMask, kMaskMaxDelayMs))
        return false;
    // The default preset has 5 and 2 in these fields, so it is refused under such a mask.
    if ((capMask & kMaskNoEchoPath) != 0 &&
        (GetField(word, kEchoSupp) != 0 || GetField(word, kArcLevel) != 0))
        return false;
    return FormatAllowed(GetField(word, kSinFormat), capMask, kMaskSinNo32Bit) &&
           FormatAllowed(GetField(word, kRinFormat), capMask, kMaskRinNo32Bit) &&
           FormatAllowed(GetField(word, kSoutFormat), capMask, kMaskSoutNo32Bit);
}
