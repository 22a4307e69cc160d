#pragma once

#include <cstddef>
#include <span>
#include <vector>

namespace dsp {

// A ring of float samples counted from a read index. Rebuilds (Reserve, Erase, Duplicate) write into a
// spare vector that is then swapped in, so a ring of steady size allocates only once. Not thread-safe.
class SampleRing {
public:
    // The first held samples as up to two contiguous parts, in order.
    struct Spans {
        std::span<const float> first;
        std::span<const float> second;

        size_t size() const { return first.size() + second.size(); }
        float operator[](size_t i) const { return i < first.size() ? first[i] : second[i - first.size()]; }
    };

    size_t Size() const { return _storage.size(); }
    size_t Fill() const { return _fill; }

    // Grows the storage to n samples, keeping the contents; never shrinks.
    void Reserve(size_t n);
    // Writes behind the last sample, growing the storage first when it is too small.
    void Append(const float* samples, size_t n);
    void AppendZeros(size_t n);
    // Copies up to n samples starting offset samples after the read index; returns how many.
    size_t Peek(float* out, size_t offset, size_t n) const;
    // Removes [pos, pos + len), cut to what is held; returns how many samples went.
    size_t Erase(size_t pos, size_t len);
    // Inserts a copy of [pos, pos + len) right after it. False, and nothing changes, when the range is not
    // held or the result would not fit in the storage.
    bool Duplicate(size_t pos, size_t len);
    // Drops the first n held samples (n <= Fill()).
    void Advance(size_t n);
    Spans View(size_t n) const;

private:
    // Copies held samples [from, from + count) to out.
    void _CopyOut(float* out, size_t from, size_t count) const;
    // Appends n samples, or n zeros when samples is null; the storage has room.
    void _WriteTail(const float* samples, size_t n);
    void _SwapInSpare();

    std::vector<float> _storage;
    std::vector<float> _spare;
    size_t _read = 0;
    size_t _fill = 0;
};

} // namespace dsp
