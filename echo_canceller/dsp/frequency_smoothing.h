#pragma once

#include <cstdint>

namespace aec {

// Centred moving average across bins: out[k] is the mean of in[k - width/2 .. k + width/2] (width odd),
// over the bins that exist near the edges. in and out may not overlap.
void SmoothAcross(const int32_t* in, int bins, int width, int32_t* out);

} // namespace aec
