#pragma once

#include <cstdint>

namespace aec {

// Presence flags of spectral peaks (speech harmonics): a valley envelope runs across the log magnitudes
// from low to high bins, rising at most 1.5 dB and falling at most 12 dB per bin; a bin is present where
// it stands 6 dB or more above the envelope and at -50 dB or above. Every flag is 0 in an inactive frame.
void MarkSpectralPeaks(const int32_t* magnitude, int bins, bool active, uint8_t* presence);

} // namespace aec
