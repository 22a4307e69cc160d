/*
 * Implements the engine's control calls, from sizing memory to reset, and gathers them in one
 * descriptor. A caller first asks for the sizes of two blocks, supplies them, and gets an instance
 * built inside them; nothing is allocated here. Configuration changes keep the original capability
 * mask, because the blocks were sized from it, and end in a full reset. Calls on an instance check
 * its tag first.
 */
#include "core/instance.h"
#include "core/memory_layout.h"
#include "dsp/sample_io.h"
#include "options/config.h"
#include "options/option_table.h"
#include "options/option_word.h"
#include "stages/echo_estimation.h"
#include "stages/level_control.h"
#include "stages/suppression.h"

#include <cstring>

namespace {

using namespace aec;

// Block 0 holds the instance and its lasting state, block 1 the scratch buffers.
constexpr int kBlockCount = 2;
constexpr uint64_t kMaxBlockBytes = 0x7FFFFFFF;
// In hundredths of a dB, so -100 dB.
constexpr int16_t kLevelFloor = -10000;

bool Serves(const aec_Config* config) {
    return config != nullptr && (config->capMask & kMaskNoEchoPath) == 0 &&
           aec_CheckConfig(config->capMask, config);
}

// Takes a config that fits the instance's own mask: derives the parameters anew and resets.
int Reconfigure(aec_Instance* instance, aec_Config config) {
    // The mask passed in is ignored: a wider one could call for larger buffers than the caller
    // supplied. A config that fails the check returns before the instance is touched.
    config.capMask = instance->params.config.capMask;
    if (!aec_CheckConfig(config.capMask, &config))
        return 0;
    // This replaces cpuFeatures as well, so a value written into params after creation does not
    // survive.
    instance->params = aec_DeriveParams(config);
    aec_Reset(instance);
    return 1;
}

void ZeroEntry(void* p, int64_t samples, int bytes) {
    std::memset(p, 0, static_cast<size_t>(samples) * static_cast<size_t>(bytes));
}

} // namespace

int aec_QueryMemory(aec_MemTab* memTab, const aec_Config* config) {
    if (memTab == nullptr || !Serves(config))
        return 0;
    // Only sizes and count are written; the base pointers are left for the caller to fill in
    // before aec_Init.
    const aec_Params params = aec_DeriveParams(*config);
    memTab->entries[0].size = Block0Bytes(params);
    memTab->entries[1].size = Block1Bytes(params);
    memTab->count = kBlockCount;
    return kBlockCount;
}

aec_Instance* aec_Init(aec_MemTab* memTab, int count, const aec_Config* config) {
    if (memTab == nullptr || count < kBlockCount || !Serves(config))
        return nullptr;
    const aec_Params params = aec_DeriveParams(*config);
    const uint64_t need[kBlockCount] = {Block0Bytes(params), Block1Bytes(params)};
    // Larger blocks are accepted, and bases need no alignment, since the computed sizes include
    // room to round up.
    for (int i = 0; i < kBlockCount; ++i)
        if (memTab->entries[i].base == nullptr || memTab->entries[i].size < need[i])
            return nullptr;
    aec_Instance* instance = LayoutInstance(memTab->entries[0].base, params);
    // The layout clears the record, so these fields can be set only after it.
    instance->params = params;
    instance->scratchBase = static_cast<unsigned char*>(memTab->entries[1].base);
    instance->scratchSize = memTab->entries[1].size;
    // The tag must be in place before the reset, which returns at once for a record without it.
    instance->tag = aec_kInstanceTag;
    aec_Reset(instance);
    return instance;
}

const aec_Status* aec_GetStatus(const aec_Instance* instance) {
    return aec_IsInstance(instance) ? &instance->status : nullptr;
}

const aec_Params* aec_GetParams(const aec_Instance* instance) {
    return aec_IsInstance(instance) ? &instance->params : nullptr;
}

int aec_SetConfig(aec_Instance* instance, const aec_Config* config) {
    if (!aec_IsInstance(instance) || config == nullptr)
        return 0;
    return Reconfigure(instance, *config);
}

int aec_ApplyPreset(aec_Instance* instance, int profile) {
    if (!aec_IsInstance(instance))
        return 0;
    aec_Config config = instance->params.config;
    // A profile outside the range leaves the options as they are, yet the instance is still reset.
    if (profile >= 0 && profile < kPresetCount) {
        const uint32_t maxTail = GetField(config.capMask, kMaskMaxTailMs);
        config.options = ApplyPresetFields(config.options, profile);
        // The tail goes back to the default, or to the mask's maximum when that is shorter, so a
        // preset cannot ask for more partitions than block 0 holds.
        config.options =
            SetField(config.options, kTailMs, maxTail >= kDefaultTailMs ? kDefaultTailMs : maxTail);
    }
    return Reconfigure(instance, config);
}

void aec_Reset(aec_Instance* instance) {
    if (!aec_IsInstance(instance))
        return;
    // Capacity sizes are used, not the working ones, so the histories are cleared over their whole
    // length even when the current rate, delay or format fills less.
    const aec_Capacity& cap = instance->params.capacity;
    const int n = cap.row.fftSize;
    ZeroEntry(instance->rinHistory, cap.maxDelaySamples + n, cap.rinBytes);
    ZeroEntry(instance->sinHistory, n, cap.sinBytes);
    ZeroEntry(instance->outAccumulator, n, cap.soutBytes);
    instance->status.micLevel = kLevelFloor;
    instance->micLevel = kLevelFloor;
    instance->outLevel = kLevelFloor;
    instance->micGainDb = 0;
    ResetEchoEstimation(*instance);
    ResetSuppression(*instance);
    ResetLevelControl(*instance);
}

// The initialisers are positional and must follow the order of the descriptor's fields.
const aec_Descriptor aec_EngineDescriptor = {
    aec_QueryMemory,      aec_Init,  aec_GetStatus,        aec_GetParams,  aec_SetConfig,
    aec_ApplyPreset,      aec_Reset, aec_Process,          kMaxBlockBytes, kMaxBlockBytes,
    "Ultra wideband AEC", nullptr,   OptionTable().data(), kOptionCount};
