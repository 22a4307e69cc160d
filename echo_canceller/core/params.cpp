/*
 * Turns a config into the values the engine runs on. Capacity comes from the capability mask alone
 * and fixes the buffer sizes, while the working values come from the chosen options and may change
 * later within that capacity. The CPU features are added last.
 */
#include "core/instance.h"
#include "dsp/block_fft.h"
#include "dsp/rate_modes.h"
#include "dsp/sample_io.h"
#include "options/option_word.h"
#include "platform/cpu_features.h"

#include <algorithm>

namespace {

using namespace aec;

constexpr int kPartitionMs = 20;
constexpr int kPartitionRoundMs = 10;

int Partitions(uint32_t tailMs) {
    // Rounds to the nearest 20 ms, halves upwards: 64 ms gives 3 partitions, 128 gives 6 and 130
    // gives 7.
    return static_cast<int>((tailMs + kPartitionRoundMs) / kPartitionMs);
}

int CapacityBytes(uint32_t mask, int no32BitBit) {
    const uint32_t both = 3u << no32BitBit;
    // Two neighbouring bits each rule out one 32-bit format. Samples shrink to 2 bytes only when
    // both are set; with one clear, 4 bytes may still be needed.
    return (mask & both) == both ? 2 : 4;
}

aec_Capacity DeriveCapacity(uint32_t mask) {
    aec_Capacity cap{};
    for (int mode = 0; mode < kRateModeCount; ++mode) {
        // A set bit bars the mode. The row ends up as that of the last permitted mode, but the
        // scratch size is the maximum over all permitted ones, since a shorter transform may need
        // more.
        if ((mask & (1u << mode)) != 0)
            continue;
        cap.row = GetRateMode(mode).row;
        cap.fftScratchBytes = std::max(cap.fftScratchBytes, BlockFftScratchBytes(cap.row.fftSize));
    }
    // In samples at the row's rate: 200 ms at 16000 Hz is 3200.
    cap.maxDelaySamples = static_cast<int32_t>(cap.row.rate * GetField(mask, kMaskMaxDelayMs) / 1000);
    cap.maxPartitions = Partitions(GetField(mask, kMaskMaxTailMs));
    cap.sinBytes = CapacityBytes(mask, kMaskSinNo32Bit);
    cap.rinBytes = CapacityBytes(mask, kMaskRinNo32Bit);
    cap.soutBytes = CapacityBytes(mask, kMaskSoutNo32Bit);
    return cap;
}

aec_Working DeriveWorking(const aec_Config& config) {
    const uint64_t word = config.options;
    const RateMode& mode = GetRateMode(static_cast<int>(GetField(word, kRateMode)));
    aec_Working w{};
    w.row = mode.row;
    w.window = HannWindow(mode.row.fftSize);
    w.synthesisGain = mode.synthesisGain;
    w.rateConst1 = mode.rateConst1;
    w.rateConst2 = mode.rateConst2;
    w.highPassWidth = kHighPassWidth;
    w.delaySamples = mode.row.rate * config.refDelayMs / 1000;
    w.partitions = Partitions(GetField(word, kTailMs));
    // Grows with the tail: 6 partitions give 4096 + 3072 = 7168.
    w.partitionConst = 4096 + 512 * w.partitions;
    w.sinFormat = static_cast<uint8_t>(GetField(word, kSinFormat));
    w.rinFormat = static_cast<uint8_t>(GetField(word, kRinFormat));
    w.soutFormat = static_cast<uint8_t>(GetField(word, kSoutFormat));
    w.sinBytes = static_cast<uint8_t>(SampleBytes(w.sinFormat));
    w.rinBytes = static_cast<uint8_t>(SampleBytes(w.rinFormat));
    w.soutBytes = static_cast<uint8_t>(SampleBytes(w.soutFormat));
    return w;
}

} // namespace

aec_Params aec_DeriveParams(const aec_Config& config) {
    aec_Params p{};
    p.config = config;
    p.capacity = DeriveCapacity(config.capMask);
    p.working = DeriveWorking(config);
    p.cpuFeatures = aec_GetCpuFeatures();
    return p;
}
