/*
 * Computes how large the caller's two blocks must be and places the buffers in them. The same
 * entry lists serve for sizing and for placing, so the two cannot drift apart. Block 0 is laid out
 * once for the largest permitted setup, block 1 again for each frame at the working size. Every
 * entry is rounded up to 32 bytes, which keeps the next one aligned.
 */
#include "core/memory_layout.h"

#include "core/instance.h"
#include "stages/echo_estimation.h"
#include "stages/level_control.h"
#include "stages/suppression.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace aec {
namespace {

constexpr uint64_t kAlign = 32;
// Must cover the 384-byte record and up to 31 bytes lost in aligning the base, 415 in all.
constexpr uint64_t kBlock0Fixed = 439;
// Must cover the 96-byte header and up to 31 bytes of alignment, 127 in all.
constexpr uint64_t kBlock1Fixed = 143;
constexpr uint64_t kScratchHeader = 96;

constexpr uint64_t Round32(uint64_t bytes) {
    // Works because the alignment is a power of two: 33 becomes 64, while 32 and 0 stay as they
    // are.
    return (bytes + kAlign - 1) & ~(kAlign - 1);
}

unsigned char* AlignUp(void* p) {
    const uintptr_t v = reinterpret_cast<uintptr_t>(p);
    // The outer remainder keeps an aligned pointer in place: an address 5 past a boundary moves by
    // 27, one on a boundary by 0 and not 32.
    return static_cast<unsigned char*>(p) + ((kAlign - v % kAlign) % kAlign);
}

// The seven entries after the record: Rin, Sin histories, output accumulator, noise, echo-model,
// filter and ARC states.
std::array<uint64_t, 7> Block0Entries(const aec_Params& p) {
    const aec_Capacity& c = p.capacity;
    const int n = c.row.fftSize;
    const int bins = n / 2;
    // The order must match the pointer list in LayoutInstance. The filter state's size depends on
    // the kernel family, so the features in params must be the same when sizing and when placing.
    return {static_cast<uint64_t>(c.maxDelaySamples + n) * static_cast<uint64_t>(c.rinBytes),
            static_cast<uint64_t>(n) * static_cast<uint64_t>(c.sinBytes),
            static_cast<uint64_t>(n) * static_cast<uint64_t>(c.soutBytes),
            static_cast<uint64_t>(NoiseStateBytes(bins)),
            static_cast<uint64_t>(EchoModelStateBytes(bins)),
            static_cast<uint64_t>(FilterStateBytes(bins, c.maxPartitions, ChooseKernelFamily(p.cpuFeatures))),
            static_cast<uint64_t>(ArcStateBytes(bins))};
}

uint64_t SharedBytes(const aec_Params& p, int n) {
    const int bins = n / 2;
    // The users take the shared area in turn, so it needs the largest of their demands and not the
    // sum. Nothing left there may be relied on after another user has run.
    const int need =
        std::max({p.capacity.fftScratchBytes, EchoEstimationScratchBytes(bins, p.capacity.maxPartitions),
                  SuppressionScratchBytes(bins), LevelControlScratchBytes(bins)});
    return static_cast<uint64_t>(need);
}

// The ten scratch entries: three spectra, four magnitudes, gains, flags and the shared area.
std::array<uint64_t, 10> Block1Entries(const aec_Params& p, int n) {
    // n + 2 values of 16 bits: for n = 512 that is 1028 bytes, which take 1056 after rounding.
    const uint64_t spectrum = static_cast<uint64_t>(n + 2) * 2;
    const uint64_t bins = static_cast<uint64_t>(n / 2);
    return {spectrum, spectrum, spectrum, bins * 4, bins * 4,
            bins * 4, bins * 4, bins * 2, bins,     SharedBytes(p, n)};
}

template <size_t K> uint64_t RoundedSum(const std::array<uint64_t, K>& sizes) {
    uint64_t sum = 0;
    for (uint64_t s : sizes)
        sum += Round32(s);
    return sum;
}

} // namespace

uint64_t Block0Bytes(const aec_Params& params) {
    return kBlock0Fixed + RoundedSum(Block0Entries(params));
}

uint64_t Block1Bytes(const aec_Params& params) {
    return kBlock1Fixed + RoundedSum(Block1Entries(params, params.capacity.row.fftSize));
}

aec_Instance* LayoutInstance(void* base, const aec_Params& params) {
    unsigned char* p = AlignUp(base);
    auto* instance = reinterpret_cast<aec_Instance*>(p);
    // Only the record is cleared here; the histories and states behind it keep their old contents
    // until the reset.
    std::memset(p, 0, aec_kRecordBytes);
    p += aec_kRecordBytes;
    const std::array<uint64_t, 7> sizes = Block0Entries(params);
    void** entries[7] = {&instance->rinHistory, &instance->sinHistory,     &instance->outAccumulator,
                         &instance->noiseState, &instance->echoModelState, &instance->filterState,
                         &instance->arcState};
    // The record takes 384 bytes, a multiple of 32, so the first entry is aligned and the rounding
    // carries that on.
    for (size_t i = 0; i < sizes.size(); ++i) {
        *entries[i] = p;
        p += Round32(sizes[i]);
    }
    return instance;
}

FrameBuffers LayoutScratch(unsigned char* base, const aec_Params& params) {
    // Block1Bytes sizes the block for the capacity FFT, but the layout follows the working one; a
    // smaller working size packs the buffers closer and leaves the end of the block unused.
    const int n = params.working.row.fftSize;
    const std::array<uint64_t, 10> sizes = Block1Entries(params, n);
    unsigned char* p = AlignUp(base) + kScratchHeader;
    unsigned char* at[10];
    for (size_t i = 0; i < sizes.size(); ++i) {
        at[i] = p;
        p += Round32(sizes[i]);
    }
    FrameBuffers b;
    b.rinSpectrum = reinterpret_cast<int16_t*>(at[0]);
    b.sinSpectrum = reinterpret_cast<int16_t*>(at[1]);
    b.work = reinterpret_cast<int16_t*>(at[2]);
    b.refMagnitude = reinterpret_cast<int32_t*>(at[3]);
    b.micMagnitude = reinterpret_cast<int32_t*>(at[4]);
    b.workMagnitude = reinterpret_cast<int32_t*>(at[5]);
    b.echoEstimate = reinterpret_cast<int32_t*>(at[6]);
    b.binGains = reinterpret_cast<int16_t*>(at[7]);
    b.binFlags = at[8];
    b.shared = at[9];
    // This is the size before rounding, so the padding after the area is not offered to the
    // stages.
    b.sharedBytes = static_cast<int32_t>(sizes[9]);
    return b;
}

} // namespace aec
