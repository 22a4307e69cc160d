/*
 * A ring of fixed-size frames in which two indexes and a lap flag tell full from empty when the
 * indexes are equal. Write and Read check for room or data, copy one frame and then advance their
 * own index, all under _mutex. FrameQueueDepth prepares a configured length so that it meets the
 * constructor's limit.
 */
#include "media/frame_fifo.h"

#include "cmn/dcheck.h"
#include "env/environment.h"
#include "log/debug_log.h"
#include "media/wave_format.h"

#include <algorithm>

namespace Media {
namespace {

void LogLine(const std::wstring& text) {
    if (std::shared_ptr<IDebugLog> log = GetEnvironment()->GetLog())
        log->Write(text);
}

} // namespace

FrameFifo::FrameFifo(size_t frameSamples, size_t depth)
    : _frameSamples(frameSamples), _depth(depth), _store(frameSamples * depth, 0.0f) {
    DCHECK(depth <= kMaxFrameQueueMs);
    if (depth == 0)
        LogLine(L"FrameFifo: depth 0, every frame written is dropped");
}

void FrameFifo::_Advance(size_t& index) {
    if (++index != _depth)
        return;
    index = 0;
    _lap = !_lap;
}

bool FrameFifo::Write(const float* samples, size_t count) {
    DCHECK(count <= _frameSamples);
    // With no slots there is no frame to point at, and _Advance would never meet its wrap
    // condition. _depth is const, so no lock is needed.
    if (_depth == 0)
        return false;
    cmn::LockGuard lock(_mutex);
    // At depth 2, two writes bring _writeIndex back to 0 and clear _lap, so 0 >= 0 means full; one
    // read moves _readIndex to 1 and a write fits again.
    if (!_lap && _writeIndex >= _readIndex)
        return false;
    float* frame = _Frame(_writeIndex);
    std::copy(samples, samples + count, frame);
    // Clears what an earlier pass left in the slot.
    std::fill(frame + count, frame + _frameSamples, 0.0f);
    _Advance(_writeIndex);
    return true;
}

bool FrameFifo::Read(float* out, size_t count) {
    DCHECK(count <= _frameSamples);
    if (_depth == 0)
        return false;
    cmn::LockGuard lock(_mutex);
    if (_lap && _readIndex >= _writeIndex)
        return false;
    const float* frame = _Frame(_readIndex);
    std::copy(frame, frame + count, out);
    _Advance(_readIndex);
    return true;
}

uint32_t FrameQueueDepth(uint32_t lengthMs, const std::wstring& name) {
    if (lengthMs > kMaxFrameQueueMs) {
        LogLine(name + L": queue length " + std::to_wstring(lengthMs) + L" ms cut to " +
                std::to_wstring(kMaxFrameQueueMs) + L" ms");
        return kMaxFrameQueueMs;
    }
    // Length 0 is left out because the FrameFifo constructor logs it.
    if (lengthMs > 0 && lengthMs < kWavePeriodMs)
        LogLine(name + L": queue length " + std::to_wstring(lengthMs) + L" ms is shorter than a " +
                std::to_wstring(kWavePeriodMs) + L" ms period, part of every period is dropped");
    return lengthMs;
}

} // namespace Media
