#pragma once

#include <cstdint>

// Frequency-domain echo canceller engine with a plain function interface. The caller asks for the
// memory a configuration needs (aec_QueryMemory), provides it, lays an instance into it (aec_Init) and
// calls aec_Process once per 20 ms frame. The engine never allocates and never locks: an instance is used
// by one thread at a time. Every call that takes an instance checks the pointer and the instance tag
// first and does nothing (returning 0 or none) when either is wrong.

// Host callback for external microphone levelling: (user, 0, gain step -2..+2).
using aec_LevelCallback = void (*)(void* user, int zero, int gainStep);

struct aec_Config {
    aec_LevelCallback callback = nullptr;
    void* user = nullptr;
    int16_t refDelayMs = 0; // loudspeaker reference delay
    uint32_t capMask = 0;   // capability mask: fixes the largest configuration the memory holds
    uint64_t options = 0;   // option word
};

// One row of the option table: applying it puts value into bits shift .. shift + width - 1.
struct aec_Option {
    const char* name;
    int32_t value;
    int32_t shift;
    int32_t width;
    const char* description;
};

inline constexpr int aec_kMaxMemEntries = 10;

struct aec_MemEntry {
    void* base;
    uint64_t size;
};

// Block 0 holds the instance and its persistent state, block 1 is scratch for each frame.
struct aec_MemTab {
    aec_MemEntry entries[aec_kMaxMemEntries];
    int32_t count;
};

struct aec_Status {
    int32_t micLevel; // level of the last microphone frame, hundredths of a dB
};

// One rate mode's fixed values.
struct aec_RateRow {
    int32_t rate;     // Hz
    int32_t fftSize;  // N
    int32_t log2Size; // ceil(log2 N)
    int32_t frame;    // samples per 20 ms
};

// Values derived from the capability mask: what the instance's memory is sized for.
struct aec_Capacity {
    aec_RateRow row; // highest allowed rate mode
    int32_t maxDelaySamples;
    int32_t maxPartitions;
    int32_t sinBytes; // bytes per sample of each buffer: 2 when only 16-bit is allowed, else 4
    int32_t rinBytes;
    int32_t soutBytes;
    int32_t fftScratchBytes;
};

// Values derived from the option word: what the current configuration runs with.
struct aec_Working {
    aec_RateRow row;
    const int16_t* window; // N values, Q15
    int16_t synthesisGain; // Q15
    int16_t rateConst1;
    int16_t rateConst2;
    int16_t highPassWidth; // bins
    int32_t delaySamples;
    int32_t partitions;
    int32_t partitionConst; // 4096 + 512 * partitions
    uint8_t sinFormat;      // 0 16-bit, 1 32-bit integer, 2 float
    uint8_t rinFormat;
    uint8_t soutFormat;
    uint8_t sinBytes;
    uint8_t rinBytes;
    uint8_t soutBytes;
};

struct aec_Params {
    aec_Config config;
    aec_Capacity capacity;
    aec_Working working;
    uint32_t cpuFeatures; // bit 0 SSE2, bit 1 AVX usable
};

struct aec_Instance; // opaque: lives in block 0 of the caller's memory

// The engine's table of operations.
struct aec_Descriptor {
    int (*queryMemory)(aec_MemTab*, const aec_Config*);
    aec_Instance* (*init)(aec_MemTab*, int, const aec_Config*);
    const aec_Status* (*getStatus)(const aec_Instance*);
    const aec_Params* (*getParams)(const aec_Instance*);
    int (*setConfig)(aec_Instance*, const aec_Config*);
    int (*applyPreset)(aec_Instance*, int);
    void (*reset)(aec_Instance*);
    int (*process)(aec_Instance*, const void*, const void*, void*);
    uint64_t maxBlock0Bytes;
    uint64_t maxBlock1Bytes;
    const char* name;
    const void* reserved;
    const aec_Option* options;
    int32_t optionCount;
};

extern const aec_Descriptor aec_EngineDescriptor;

aec_Config aec_GetDefaultConfig();
bool aec_CheckConfig(uint32_t capMask, const aec_Config* config);

// Enters both block sizes and returns 2, or returns 0 when the config cannot be served.
int aec_QueryMemory(aec_MemTab* memTab, const aec_Config* config);
// Lays out, configures and resets an instance in the caller's blocks; none on any failure.
aec_Instance* aec_Init(aec_MemTab* memTab, int count, const aec_Config* config);

const aec_Status* aec_GetStatus(const aec_Instance* instance);
const aec_Params* aec_GetParams(const aec_Instance* instance);
// Both return 1 when the new configuration fits the instance's own capability mask, else 0 and change
// nothing. On success the instance is reset.
int aec_SetConfig(aec_Instance* instance, const aec_Config* config);
int aec_ApplyPreset(aec_Instance* instance, int profile);
void aec_Reset(aec_Instance* instance);

// One frame of the rate mode's length each, in the configured formats (16-bit, 32-bit integer or float
// with full scale +-1.0). Returns 1, or 0 (nothing written) for a wrong instance or a missing buffer.
int aec_Process(aec_Instance* instance, const void* sin, const void* rin, void* sout);
