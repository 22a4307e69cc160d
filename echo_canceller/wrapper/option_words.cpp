/*
 * Builds a configuration by applying words in order to the defaults, so later words override
 * earlier ones. A word either ends the list, is skipped, replaces the whole option word, or
 * changes it through a table row.
 */
#include "wrapper/option_words.h"

#include "options/option_table.h"

#include <string_view>

namespace aec {
namespace {

constexpr std::string_view kOptPrefix = "-opt";
constexpr std::string_view kSkipped[] = {"-omit", "-statlog", "-mips"};

int HexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The value of the hexadecimal digits at the start of text (low 64 bits); no digits give 0.
uint64_t ParseHex(std::string_view text) {
    uint64_t value = 0;
    for (char c : text) {
        const int d = HexDigit(c);
        if (d < 0)
            break;
        // Each digit moves the value up four bits: 1F gives 1, then 16 + 15 = 31. Bits beyond 64
        // fall off the top.
        value = (value << 4) | static_cast<uint64_t>(d);
    }
    return value;
}

} // namespace

aec_Config ConfigFromWords(std::span<const std::string> words) {
    aec_Config config = aec_GetDefaultConfig();
    for (const std::string& word : words) {
        // The empty check comes first and ends the list too, so word[0] is always a real
        // character.
        if (word.empty() || word[0] != '-')
            break;
        bool skipped = false;
        for (std::string_view s : kSkipped)
            skipped = skipped || word == s;
        // Unlike the stop above, this lets the following words still count.
        if (skipped)
            continue;
        if (std::string_view(word).starts_with(kOptPrefix))
            config.options = ParseHex(std::string_view(word).substr(kOptPrefix.size()));
        if (const aec_Option* row = FindOption(word))
            config.options = ApplyOption(config.options, *row);
    }
    return config;
}

} // namespace aec
