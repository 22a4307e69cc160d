#pragma once

// The log-domain conversions on eight 32-bit lanes by table gathers, giving exactly what LogTables gives
// for every lane in the tables' ranges; lanes outside them are reported, not converted. Included only by
// the x86 units compiled for AVX2; internal linkage. The units take their LogTables from the caller and
// call no inline function of the common headers, whose copies compiled for AVX2 the linker could keep.

#include "dsp/log_domain.h"

#include <immintrin.h>

namespace aec {
namespace {

struct Avx2LogTables {
    static constexpr int kLanes = 8;

    const int32_t* magToLog;
    const int32_t* logToMag;

    explicit Avx2LogTables(const LogTables& t) : magToLog(t.magToLog), logToMag(t.logToMag) {}

    // The gathered table values of the masked lanes, fill elsewhere. Whole vectors outside the tables
    // (silent bins, levels at the floor) are common and skip the gather.
    static __m256i Gather(const int32_t* table, __m256i index, __m256i mask, __m256i fill) {
        if (_mm256_testz_si256(mask, mask))
            return fill;
        return _mm256_mask_i32gather_epi32(fill, table, index, mask, 4);
    }

    // LogTables::MagToLog of every lane where x < kMagTableSize; the mask of the lanes at or above it.
    __m256i MagToLog(__m256i x, __m256i* beyond) const {
        const __m256i positive = _mm256_cmpgt_epi32(x, _mm256_setzero_si256());
        *beyond = _mm256_cmpgt_epi32(x, _mm256_set1_epi32(log_detail::kMagTableSize - 1));
        const __m256i inTable = _mm256_andnot_si256(*beyond, positive);
        return Gather(magToLog, x, inTable, _mm256_set1_epi32(kLogFloor));
    }

    // LogTables::MagToLog of every lane: the few lanes beyond the table are computed one by one.
    __m256i MagToLogAny(__m256i x) const {
        __m256i beyond;
        const __m256i levels = MagToLog(x, &beyond);
        if (_mm256_testz_si256(beyond, beyond))
            return levels;
        alignas(32) int32_t in[kLanes];
        alignas(32) int32_t out[kLanes];
        _mm256_store_si256(reinterpret_cast<__m256i*>(in), x);
        _mm256_store_si256(reinterpret_cast<__m256i*>(out), levels);
        for (int i = 0; i < kLanes; ++i)
            if (in[i] >= log_detail::kMagTableSize)
                out[i] = log_detail::ComputeMagToLogOutOfLine(in[i]);
        return _mm256_load_si256(reinterpret_cast<const __m256i*>(out));
    }

    // LogTables::MagToLog of lanes known to lie below kMagTableSize.
    __m256i MagToLogInTable(__m256i x) const {
        const __m256i positive = _mm256_cmpgt_epi32(x, _mm256_setzero_si256());
        return Gather(magToLog, x, positive, _mm256_set1_epi32(kLogFloor));
    }

    // LogTables::LogToMag of every lane.
    __m256i LogToMag(__m256i level) const {
        const __m256i top = _mm256_cmpgt_epi32(level, _mm256_set1_epi32(kLogMax - 1));
        const __m256i low = _mm256_cmpgt_epi32(_mm256_set1_epi32(kLogMin), level);
        const __m256i inTable = _mm256_andnot_si256(_mm256_or_si256(top, low), _mm256_set1_epi32(-1));
        const __m256i index = _mm256_sub_epi32(level, _mm256_set1_epi32(kLogMin));
        const __m256i mag = Gather(logToMag, index, inTable, _mm256_setzero_si256());
        return _mm256_blendv_epi8(mag, _mm256_set1_epi32(INT32_MAX), top);
    }
};

// Eight 16-bit values, sign-extended.
inline __m256i LoadInt16x8(const int16_t* p) {
    return _mm256_cvtepi16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
}

// Eight 32-bit lanes saturated to 16 bits, in lane order.
inline void StoreSat16x8(int16_t* p, __m256i v) {
    const __m128i packed = _mm_packs_epi32(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), packed);
}

} // namespace
} // namespace aec
