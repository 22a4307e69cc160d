#pragma once

#include <cstdint>

inline constexpr uint32_t aec_kCpuSse2 = 1u << 0;
inline constexpr uint32_t aec_kCpuAvx = 1u << 1;  // the processor has AVX and the system saves its state
inline constexpr uint32_t aec_kCpuAvx2 = 1u << 2; // AVX2 as well, reported only together with AVX

// The processor features the filter routines may use (SSE2 and AVX), asked of the processor once.
uint32_t aec_GetCpuFeatures();
// The same with AVX2 as well, for the table-bound loops.
uint32_t aec_GetProcessorFeatures();
