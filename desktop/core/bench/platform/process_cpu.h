#pragma once

namespace os {

// Seconds of processor time (user and system) that every thread of the process has used so far.
double ProcessCpuSeconds();

} // namespace os
