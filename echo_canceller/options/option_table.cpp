/*
 * Translates option words such as -nb or -echoSupp3 into changes of the 64-bit option word. A
 * constant table holds one row per accepted word, with the value and the bit field it goes to; a
 * lookup finds the row, and applying it replaces that field in a copy of the word and returns the
 * copy. Since a row carries its own shift and width, applying it needs no second lookup. The table
 * never changes, so calls share no mutable state. Rows of the same field override one another: -nb
 * followed by -wb leaves rate mode 1.
 */
#include "options/option_table.h"

#include "options/option_word.h"

#include <algorithm>
#include <array>

namespace aec {
namespace {

// Takes shift and width from the Field constant, so a row follows the layout in option_word.h by
// itself when a field is moved or widened. The value is not checked against the width here; a new
// row must keep it within the field.
constexpr aec_Option Row(const char* name, int32_t value, Field f, const char* description) {
    return aec_Option{name, value, f.shift, f.width, description};
}

// The array size is fixed by kOptionCount, so adding or removing a row means changing that
// constant as well: one row too many does not compile, while one too few leaves an empty row at
// the end, which OptionTable would expose and FindOption would compare against. The tail length is
// the one option field without a row, so it cannot be set by a word of this table. Some fields can
// hold more than their rows offer: kCngType has two bits but only the values 0 to 2.
constexpr std::array<aec_Option, kOptionCount> kOptions = {
    Row("-nb", 0, kRateMode, "Sample rate:        8000 Hz (narrowband)"),
    Row("-wb+", 2, kRateMode, "Sample rate:        22050 Hz (wideband+)"),
    Row("-wb", 1, kRateMode, "Sample rate:        16000 Hz (wideband)"),
    Row("-swb+", 4, kRateMode, "Sample rate:        44100 Hz (superwideband+)"),
    Row("-swb", 3, kRateMode, "Sample rate:        32000 Hz (superwideband)"),
    Row("-uwb", 5, kRateMode, "Sample rate:        48000 Hz (ultrawideband)"),
    Row("-echoSupp0", 0, kEchoSupp, "Echo suppression    0 (off)"),
    Row("-echoSupp1", 1, kEchoSupp, "Echo suppression    1 (very low)"),
    Row("-echoSupp2", 2, kEchoSupp, "Echo suppression    2 (low)"),
    Row("-echoSupp3", 3, kEchoSupp, "Echo suppression    3 (small)"),
    Row("-echoSupp4", 4, kEchoSupp, "Echo suppression    4 (moderate)"),
    Row("-echoSupp5", 5, kEchoSupp, "Echo suppression    5 (bigger)"),
    Row("-echoSupp6", 6, kEchoSupp, "Echo suppression    6 (strong)"),
    Row("-echoSupp7", 7, kEchoSupp, "Echo suppression    7 (strongest)"),
    Row("-arcLevel0", 0, kArcLevel, "ARC level           0 (off)"),
    Row("-arcLevel1", 1, kArcLevel, "ARC level           1 (moderate)"),
    Row("-arcLevel2", 2, kArcLevel, "ARC level           2 (bigger)"),
    Row("-arcLevel3", 3, kArcLevel, "ARC level           3 (strongest)"),
    Row("-noiseSupp0", 0, kNoiseSupp, "Noise suppression   0 (off)"),
    Row("-noiseSupp1", 1, kNoiseSupp, "Noise suppression   1"),
    Row("-noiseSupp2", 2, kNoiseSupp, "Noise suppression   2"),
    Row("-noiseSupp3", 3, kNoiseSupp, "Noise suppression   3"),
    Row("-noiseSupp4", 4, kNoiseSupp, "Noise suppression   4"),
    Row("-noiseSupp5", 5, kNoiseSupp, "Noise suppression   5"),
    Row("-noiseSupp6", 6, kNoiseSupp, "Noise suppression   6"),
    Row("-noiseSupp7", 7, kNoiseSupp, "Noise suppression   7 (strongest)"),
    Row("-ncSpeed0", 0, kNcSpeed, "NC speed            0 (slow)"),
    Row("-ncSpeed1", 1, kNcSpeed, "NC speed            1 (fast)"),
    Row("-hdDepth0", 0, kHdDepth, "Half-duplex         0 (off)"),
    Row("-hdDepth1", 1, kHdDepth, "Half-duplex         1 (low)"),
    Row("-hdDepth2", 2, kHdDepth, "Half-duplex         2 (moderate)"),
    Row("-hdDepth3", 3, kHdDepth, "Half-duplex         3 (true)"),
    Row("-hdAlg0", 0, kHdAlg, "Half-duplex alg.    0 (hard)"),
    Row("-hdAlg1", 1, kHdAlg, "Half-duplex alg.    1 (soft)"),
    Row("-hdSpeed0", 0, kHdSpeed, "Half-duplex speed   0 (slow)"),
    Row("-hdSpeed1", 1, kHdSpeed, "Half-duplex speed   1 (normal)"),
    Row("-hdSpeed2", 2, kHdSpeed, "Half-duplex speed   2 (faster)"),
    Row("-hdSpeed3", 3, kHdSpeed, "Half-duplex speed   3 (fastest)"),
    Row("-nlpProfile0", 0, kNlpProfile, "NLP profile         0 (off)"),
    Row("-nlpProfile1", 1, kNlpProfile, "NLP profile         1 (low)"),
    Row("-nlpProfile2", 2, kNlpProfile, "NLP profile         2 (moderate)"),
    Row("-nlpProfile3", 3, kNlpProfile, "NLP profile         3 (agressive)"),
    Row("-nlpStrength0", 0, kNlpStrength, "NLP strength        0 (off)"),
    Row("-nlpStrength1", 1, kNlpStrength, "NLP strength        1"),
    Row("-nlpStrength2", 2, kNlpStrength, "NLP strength        2"),
    Row("-nlpStrength3", 3, kNlpStrength, "NLP strength        3"),
    Row("-nlpStrength4", 4, kNlpStrength, "NLP strength        4"),
    Row("-nlpStrength5", 5, kNlpStrength, "NLP strength        5"),
    Row("-nlpStrength6", 6, kNlpStrength, "NLP strength        6"),
    Row("-nlpStrength7", 7, kNlpStrength, "NLP strength        7"),
    Row("-cngLevel0", 0, kCngLevel, "CNG level           0"),
    Row("-cngLevel1", 1, kCngLevel, "CNG level           1"),
    Row("-cngLevel2", 2, kCngLevel, "CNG level           2"),
    Row("-cngLevel3", 3, kCngLevel, "CNG level           3"),
    Row("-cngLevel4", 4, kCngLevel, "CNG level           4"),
    Row("-cngLevel5", 5, kCngLevel, "CNG level           5"),
    Row("-cngLevel6", 6, kCngLevel, "CNG level           6"),
    Row("-cngLevel7", 7, kCngLevel, "CNG level           7"),
    Row("-cngType0", 0, kCngType, "CNG type            0 (white noise)"),
    Row("-cngType1", 1, kCngType, "CNG type            1 (spectrum shaping)"),
    Row("-cngType2", 2, kCngType, "CNG type            2 (combined)"),
    Row("-cngShaping0", 0, kCngShaping, "CNG shaping         0 (small)"),
    Row("-cngShaping1", 1, kCngShaping, "CNG shaping         1 (bigger)"),
    Row("-cngShaping2", 2, kCngShaping, "CNG shaping         2 (moderate)"),
    Row("-compProfile0", 0, kCompProfile, "Companding          0 (no)"),
    Row("-compProfile1", 1, kCompProfile, "Companding          1 (adaptive, small)"),
    Row("-compProfile2", 2, kCompProfile, "Companding          2 (adaptive, moderate)"),
    Row("-compProfile3", 3, kCompProfile, "Companding          3 (adaptive, agressive)"),
    Row("-compProfile4", 4, kCompProfile, "Companding          4 (fixed gain 3 dB)"),
    Row("-compProfile5", 5, kCompProfile, "Companding          5 (fixed gain 6 dB)"),
    Row("-compProfile6", 6, kCompProfile, "Companding          6 (fixed gain 9 dB)"),
    Row("-compProfile7", 7, kCompProfile, "Companding          7 (fixed gain 12 dB)"),
    Row("-hpf0", 0, kHpf, "HPF                 0 (off)"),
    Row("-hpf1", 1, kHpf, "HPF                 1 (on)"),
    Row("-miclvl0", 0, kMicLevelling, "Mic.levelling       0 (external)"),
    Row("-miclvl1", 1, kMicLevelling, "Mic.levelling       1 (internal)"),
    Row("-micspeed0", 0, kMicSpeed, "Mic.levelling speed 0 (slow)"),
    Row("-micspeed1", 1, kMicSpeed, "Mic.levelling speed 1 (fast)"),
    Row("-miclimits0", 0, kMicLimits, "Mic.gain limits     0 (-12...+12dB)"),
    Row("-miclimits1", 1, kMicLimits, "Mic.gain limits     1 (-12...+18dB)"),
    Row("-miclimits2", 2, kMicLimits, "Mic.gain limits     2 (-12...+24dB)"),
    Row("-miclimits3", 3, kMicLimits, "Mic.gain limits     3 (-18...+24dB)"),
    Row("-16bitSin", 0, kSinFormat, "Sin format          0 (16-bit)"),
    Row("-32bitSin", 1, kSinFormat, "Sin format          1 (32-bit)"),
    Row("-fpSin", 2, kSinFormat, "Sin format          2 (floating point)"),
    Row("-16bitRin", 0, kRinFormat, "Rin format          0 (16-bit)"),
    Row("-32bitRin", 1, kRinFormat, "Rin format          1 (32-bit)"),
    Row("-fpRin", 2, kRinFormat, "Rin format          2 (floating point)"),
    Row("-16bitSout", 0, kSoutFormat, "Sout format         0 (16-bit)"),
    Row("-32bitSout", 1, kSoutFormat, "Sout format         1 (32-bit)"),
    Row("-fpSout", 2, kSoutFormat, "Sout format         2 (floating point)"),
};

} // namespace

// The span refers to static storage, so it stays valid for the whole run of the program, and the
// pointers from FindOption lead into the same rows.
std::span<const aec_Option> OptionTable() {
    return kOptions;
}

// The whole word has to match, so -wb finds its own row although -wb+ stands before it, and a
// shortened name finds nothing. A caller must test the result for null before passing the row on
// to ApplyOption.
const aec_Option* FindOption(std::string_view word) {
    // A linear search, at most 91 comparisons for a word. The names are all different, so the
    // order of the rows does not affect which one is found.
    auto it = std::find_if(kOptions.begin(), kOptions.end(),
                           [word](const aec_Option& row) { return word == row.name; });
    // Turns the iterator into a plain pointer to the table's own row, which the caller must not
    // free.
    return it == kOptions.end() ? nullptr : &*it;
}

// Clears the row's field and writes its value there. For -echoSupp3 the field is bits 12 to 14, so
// a word of 0x5000 (level 5) becomes 0x3000. The same row applied twice changes nothing more.
uint64_t ApplyOption(uint64_t word, const aec_Option& row) {
    // The value must be 64 bits wide before it is shifted: -hpf1 lands in bit 41. Passing through
    // uint32_t first leaves the upper half zero even for a negative value.
    return SetField(word, Field{row.shift, row.width},
                    static_cast<uint64_t>(static_cast<uint32_t>(row.value)));
}

} // namespace aec
