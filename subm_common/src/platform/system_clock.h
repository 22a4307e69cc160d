#pragma once

#include "cmn/date_time.h"

#include <cstdint>

namespace os {

// The system time as 100-nanosecond intervals since 1601-01-01 UTC; 0 when it cannot be read.
uint64_t GetSystemTime100Ns();

// Fills out with the current local (or UTC) calendar time; false, with out cleared, when it cannot be read.
bool GetCalendarNow(bool local, cmn::DateTime& out);

} // namespace os
