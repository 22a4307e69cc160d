#pragma once

#include "aec.h"
#include "core/frame.h"

#include <cstdint>

// Where the instance and its buffers lie in the caller's two blocks. Every entry's size is rounded up
// to 32 bytes and every entry starts on a 32-byte boundary; all sizes are those of the capacity values.
namespace aec {

uint64_t Block0Bytes(const aec_Params& params);
uint64_t Block1Bytes(const aec_Params& params);

// Places the record at the first 32-byte boundary of base and points its entries into block 0.
aec_Instance* LayoutInstance(void* base, const aec_Params& params);

// Lays out the scratch buffers of one frame from the first 32-byte boundary of base plus 96 bytes.
FrameBuffers LayoutScratch(unsigned char* base, const aec_Params& params);

} // namespace aec
