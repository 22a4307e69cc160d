#pragma once

#include "cmn/mutex.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Media {

// The longest queue the settings allow, in milliseconds (one 1 ms frame each).
inline constexpr uint32_t kMaxFrameQueueMs = 9999;

// A fixed queue of equal-sized float frames in one store allocated at construction. One thread may
// write while another reads; a full queue drops the written frame, an empty one reads nothing. A queue
// of depth 0 is always full and always empty.
class FrameFifo {
public:
    // depth must not exceed kMaxFrameQueueMs (see FrameQueueDepth); depth 0 is logged.
    FrameFifo(size_t frameSamples, size_t depth);
    FrameFifo(const FrameFifo&) = delete;
    FrameFifo& operator=(const FrameFifo&) = delete;

    // Stores count samples (count <= frameSamples) followed by zeros as one frame; false when full.
    bool Write(const float* samples, size_t count) EXCLUDES(_mutex);
    // Copies count samples (count <= frameSamples) of the oldest frame to out; false when empty.
    bool Read(float* out, size_t count) EXCLUDES(_mutex);

    size_t FrameSamples() const { return _frameSamples; }
    size_t Depth() const { return _depth; }

private:
    float* _Frame(size_t index) REQUIRES(_mutex) { return _store.data() + index * _frameSamples; }
    // Moves an index on; at the end of the table it wraps to 0 at once and flips the lap, so an index
    // never rests at the end, where it would stand for both the end of one pass and the start of the next.
    void _Advance(size_t& index) REQUIRES(_mutex);

    cmn::Mutex _mutex;
    const size_t _frameSamples;
    const size_t _depth;
    std::vector<float> _store GUARDED_BY(_mutex);
    // True while the reader and the writer are on the same pass over the table.
    bool _lap GUARDED_BY(_mutex) = true;
    size_t _readIndex GUARDED_BY(_mutex) = 0;
    size_t _writeIndex GUARDED_BY(_mutex) = 0;
};

// The depth in 1 ms frames of a queue configured as lengthMs under the setting name: lengths above
// kMaxFrameQueueMs are cut to it and logged; lengths of 1 to kWavePeriodMs - 1 ms are logged, since
// such a queue drops part of every device period.
uint32_t FrameQueueDepth(uint32_t lengthMs, const std::wstring& name);

} // namespace Media
