#pragma once

#include "aec.h"
#include "options/option_word.h"
#include "stages/stage_states.h"

#include <cstdint>
#include <cstring>

inline constexpr uint64_t aec_kInstanceTag = 0x24526BF8EA6ECACE;
inline constexpr int aec_kRecordBytes = 384;

// The instance record at the first 32-byte boundary of block 0. The pointers lead to the entries that
// follow it in block 0; the scratch block is laid out anew by each frame.
struct aec_Instance {
    uint64_t tag;
    aec_Params params;
    unsigned char* scratchBase;
    uint64_t scratchSize;
    aec_Status status;
    int16_t micLevel; // hundredths of a dB
    int16_t outLevel;
    int16_t micGainDb; // applied to the next frame's microphone spectrum
    void* rinHistory;
    void* sinHistory;
    void* outAccumulator;
    void* noiseState;
    void* echoModelState;
    void* filterState;
    void* arcState;
    aec::StageStates stages;
};

static_assert(sizeof(aec_Instance) <= aec_kRecordBytes);

// True when p is not null and its first 64-bit word is the instance tag.
inline bool aec_IsInstance(const aec_Instance* p) {
    if (p == nullptr)
        return false;
    uint64_t word;
    std::memcpy(&word, p, sizeof word);
    return word == aec_kInstanceTag;
}

// Capacity and working values of a config that aec_CheckConfig accepts.
aec_Params aec_DeriveParams(const aec_Config& config);

namespace aec {

// One field of the instance's option word.
inline int OptionValue(const aec_Instance& instance, Field f) {
    return static_cast<int>(GetField(instance.params.config.options, f));
}

} // namespace aec
