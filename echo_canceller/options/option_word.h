/*
 * Packs small unsigned settings into one integer, each described by a shift and a width from which
 * the helpers build their masks. The same helpers serve the 64-bit option word and the 32-bit
 * capability mask. Fields of one word must not overlap, or setting one would alter another.
 */
#pragma once

#include <cstdint>

// Bit fields of the option word and of the capability mask.
namespace aec {

struct Field {
    int shift;
    int width;
};

inline constexpr Field kRateMode{0, 3};
inline constexpr Field kTailMs{3, 9};
inline constexpr Field kEchoSupp{12, 3};
inline constexpr Field kArcLevel{15, 2};
inline constexpr Field kNoiseSupp{17, 3};
inline constexpr Field kNcSpeed{20, 1};
inline constexpr Field kHdDepth{21, 2};
inline constexpr Field kHdAlg{23, 1};
inline constexpr Field kHdSpeed{24, 2};
inline constexpr Field kNlpProfile{26, 2};
inline constexpr Field kNlpStrength{28, 3};
// Spans bits 31 to 33, so the option word must stay 64 bits wide wherever it is passed.
inline constexpr Field kCngLevel{31, 3};
inline constexpr Field kCngType{34, 2};
inline constexpr Field kCngShaping{36, 2};
inline constexpr Field kCompProfile{38, 3};
inline constexpr Field kHpf{41, 1};
inline constexpr Field kMicLevelling{42, 1};
inline constexpr Field kMicSpeed{43, 1};
inline constexpr Field kSinFormat{45, 2};
inline constexpr Field kRinFormat{47, 2};
inline constexpr Field kSoutFormat{49, 2};
inline constexpr Field kMicLimits{51, 2};

// Capability mask fields.
inline constexpr Field kMaskRateModes{0, 6};
inline constexpr Field kMaskMaxTailMs{6, 9};
inline constexpr Field kMaskMaxDelayMs{15, 9};
inline constexpr uint32_t kMaskNoEchoPath = 1u << 24;
inline constexpr int kMaskSinNo32Bit = 25; // the float bit follows each 32-bit bit
inline constexpr int kMaskRinNo32Bit = 27;
inline constexpr int kMaskSoutNo32Bit = 29;

// Bits 6 to 23: both limits at 511 ms, with no rate, format or echo path barred.
inline constexpr uint32_t kDefaultCapMask = 0xFFFFC0;

enum SampleFormat : uint32_t { kFormat16Bit = 0, kFormat32Bit = 1, kFormatFloat = 2 };

constexpr uint64_t FieldMask(Field f) {
    return ((uint64_t{1} << f.width) - 1) << f.shift;
}

constexpr uint32_t GetField(uint64_t word, Field f) {
    return static_cast<uint32_t>((word & FieldMask(f)) >> f.shift);
}

constexpr uint64_t SetField(uint64_t word, Field f, uint64_t value) {
    // Masking the shifted value protects the neighbours: 9 in a 3-bit field is stored as 1.
    return (word & ~FieldMask(f)) | ((value << f.shift) & FieldMask(f));
}

} // namespace aec
