#pragma once

#include <string>

namespace cmn {

// "v1.0.0.8"
std::wstring BuildRelease();
// A blank and the build date and time: " Feb  3 2021 17:34:31".
std::wstring BuildDate();
// The module name, the release, the build date and a platform tag naming the system and the toolchain.
std::wstring BuildFullInfo();

} // namespace cmn
