#pragma once

#include "aec.h"

#include <span>
#include <string>

namespace aec {

// The default configuration with the words applied (see ecw_Create).
aec_Config ConfigFromWords(std::span<const std::string> words);

} // namespace aec
