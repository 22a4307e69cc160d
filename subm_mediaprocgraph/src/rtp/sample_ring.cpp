/*
 * Stores float samples in a circular buffer described by a read index and a fill count. Appending
 * and advancing work in place and wrap at the end of the storage. Growing the storage, or changing
 * samples in the middle, lays the contents out in order in a second vector, swaps the two and
 * restarts reading at index 0.
 */
#include "rtp/sample_ring.h"

#include "cmn/dcheck.h"

#include <algorithm>

namespace dsp {

void SampleRing::Reserve(size_t n) {
    if (n <= _storage.size()) {
        return;
    }
    _spare.assign(n, 0.0f);
    _CopyOut(_spare.data(), 0, _fill);
    _SwapInSpare();
}

void SampleRing::Append(const float* samples, size_t n) {
    DCHECK(samples != nullptr || n == 0);
    _WriteTail(samples, n);
}

void SampleRing::AppendZeros(size_t n) {
    _WriteTail(nullptr, n);
}

size_t SampleRing::Peek(float* out, size_t offset, size_t n) const {
    if (offset >= _fill) {
        return 0;
    }
    const size_t count = std::min(n, _fill - offset);
    _CopyOut(out, offset, count);
    return count;
}

// Example: with 10 samples held, Erase(3, 4) copies samples 0 to 2, then 7 to 9 behind them, and
// leaves 7.
size_t SampleRing::Erase(size_t pos, size_t len) {
    if (pos >= _fill) {
        return 0;
    }
    len = std::min(len, _fill - pos);
    // Removal at the front needs no copying, just a move of the read index.
    if (pos == 0) {
        Advance(len);
        return len;
    }
    _spare.resize(_storage.size());
    _CopyOut(_spare.data(), 0, pos);
    _CopyOut(_spare.data() + pos, pos + len, _fill - pos - len);
    _SwapInSpare();
    // Changed after the copies, because _CopyOut checks its range against the old fill.
    _fill -= len;
    return len;
}

bool SampleRing::Duplicate(size_t pos, size_t len) {
    // Written with subtractions so that a huge len cannot wrap a sum. With 10 held, Duplicate(2,
    // 3) writes 0 to 4, 2 to 4 again, then 5 to 9, giving 13.
    if (pos >= _fill || len > _fill - pos || len > _storage.size() - _fill) {
        return false;
    }
    const size_t end = pos + len;
    _spare.resize(_storage.size());
    _CopyOut(_spare.data(), 0, end);
    _CopyOut(_spare.data() + end, pos, len);
    _CopyOut(_spare.data() + end + len, end, _fill - end);
    _SwapInSpare();
    _fill += len;
    return true;
}

void SampleRing::Advance(size_t n) {
    DCHECK(n <= _fill);
    _fill -= n;
    // An empty storage would mean a modulo by zero. With size 8 and _read 6, advancing by 5 gives
    // 3.
    _read = _storage.empty() ? 0 : (_read + n) % _storage.size();
}

// The spans point into the storage, so use them before the ring is changed.
SampleRing::Spans SampleRing::View(size_t n) const {
    n = std::min(n, _fill);
    const size_t firstLen = std::min(n, _storage.size() - _read);
    Spans spans;
    spans.first = std::span<const float>(_storage.data() + _read, firstLen);
    spans.second = std::span<const float>(_storage.data(), n - firstLen);
    return spans;
}

void SampleRing::_CopyOut(float* out, size_t from, size_t count) const {
    DCHECK(from + count <= _fill);
    // Also covers the first Reserve, when the storage is empty and the modulo below would divide
    // by zero.
    if (count == 0) {
        return;
    }
    const size_t start = (_read + from) % _storage.size();
    const size_t firstLen = std::min(count, _storage.size() - start);
    std::copy_n(_storage.data() + start, firstLen, out);
    std::copy_n(_storage.data(), count - firstLen, out + firstLen);
}

void SampleRing::_WriteTail(const float* samples, size_t n) {
    if (n == 0) {
        return;
    }
    if (n > _storage.size() - _fill) {
        Reserve(_fill + n);
    }
    // Computed after a possible Reserve, which resets _read.
    const size_t start = (_read + _fill) % _storage.size();
    const size_t firstLen = std::min(n, _storage.size() - start);
    if (samples != nullptr) {
        std::copy_n(samples, firstLen, _storage.data() + start);
        std::copy_n(samples + firstLen, n - firstLen, _storage.data());
    } else {
        std::fill_n(_storage.data() + start, firstLen, 0.0f);
        std::fill_n(_storage.data(), n - firstLen, 0.0f);
    }
    _fill += n;
}

void SampleRing::_SwapInSpare() {
    _storage.swap(_spare);
    _read = 0;
}

} // namespace dsp
