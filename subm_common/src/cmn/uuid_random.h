#pragma once

#include <cstdint>

namespace cmn {

// The random source of identifiers: eight small multiplicative congruential generators whose bytes are
// placed at a rotating position, drawn through a shuffle table. Not thread-safe: the one process-wide
// instance is drawn under its owner's mutex.
class UuidRandom {
public:
    static constexpr int kGenerators = 8;
    static constexpr int kTableSize = 119;

    // Seeds from the system time (100-ns units) and the performance counter, and fills the table.
    void Seed(uint64_t systemTime100Ns, uint64_t counter);
    // One value from the generators, bypassing the table.
    uint64_t NextRaw();
    // One value through the shuffle table, which takes a fresh raw value in its place.
    uint64_t Draw();

private:
    uint32_t _states[kGenerators] = {1, 1, 1, 1, 1, 1, 1, 1};
    uint32_t _placement = 0;
    uint32_t _shuffleIndex = 1;
    uint64_t _table[kTableSize] = {};
};

} // namespace cmn
