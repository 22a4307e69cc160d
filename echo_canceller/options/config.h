#pragma once

#include <cstdint>

namespace aec {

inline constexpr int kPresetCount = 3;
inline constexpr uint32_t kDefaultTailMs = 256;

// The option word with the 14 preset fields of profile replaced; any other profile leaves it as it is.
uint64_t ApplyPresetFields(uint64_t word, int profile);

} // namespace aec
