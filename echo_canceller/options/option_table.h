#pragma once

#include "aec.h"

#include <cstdint>
#include <span>
#include <string_view>

namespace aec {

inline constexpr int kOptionCount = 91;

// The option words in their fixed order.
std::span<const aec_Option> OptionTable();

// The row named exactly (case-sensitive) by word, or null.
const aec_Option* FindOption(std::string_view word);

uint64_t ApplyOption(uint64_t word, const aec_Option& row);

} // namespace aec
