/*
 * Produces 64-bit pseudo-random values, one byte from each of eight small generators. Seed must
 * run before Draw because it fills the table; Draw then returns an entry picked by a separate
 * generator and refills that slot from NextRaw.
 */
#include "cmn/uuid_random.h"

namespace cmn {
namespace {

struct Lehmer {
    uint32_t multiplier;
    uint32_t modulus;
};

constexpr Lehmer kLehmer[UuidRandom::kGenerators] = {
    {13297, 32713}, {23563, 32717}, {14303, 32719}, {3301, 32749},
    {19661, 32713}, {7027, 32717},  {23339, 32719}, {16057, 32749},
};

constexpr uint64_t kSeedMix = 0xF0F0F0F0DEADBEEFull;
constexpr uint32_t kPlacementMultiplier = 22695477;
constexpr uint32_t kShuffleMultiplier = 17509;
constexpr uint32_t kShuffleModulus = 32719;

} // namespace

void UuidRandom::Seed(uint64_t systemTime100Ns, uint64_t counter) {
    const uint64_t v = (systemTime100Ns + counter) ^ kSeedMix;
    _placement = static_cast<uint32_t>(counter + (counter >> 32));
    for (int k = 0; k < kGenerators; ++k) {
        const auto byte = static_cast<uint32_t>((v >> (8 * k)) & 0xFF);
        _states[k] = byte != 0 ? byte : 1; // a zero state would stay zero
    }
    _shuffleIndex = 1;
    for (uint64_t& entry : _table)
        entry = NextRaw();
}

uint64_t UuidRandom::NextRaw() {
    _placement = _placement * kPlacementMultiplier + 1;
    // The top three bits give a start from 0 to 7; adding k modulo 8 then visits each byte
    // position once, so no generator's byte overlaps another's.
    const uint32_t p = _placement >> 29;
    uint64_t result = 0;
    for (uint32_t k = 0; k < kGenerators; ++k) {
        const Lehmer& g = kLehmer[k];
        // The product fits 32 bits, since states stay below 32749 and the largest multiplier is
        // 23563.
        _states[k] = _states[k] * g.multiplier % g.modulus;
        // The state 1..m-1 mapped onto 0..255.
        const uint64_t byte = (uint64_t{_states[k]} - 1) * 256 / (g.modulus - 1);
        result |= byte << (8 * ((p + k) % 8));
    }
    return result;
}

uint64_t UuidRandom::Draw() {
    _shuffleIndex = _shuffleIndex * kShuffleMultiplier % kShuffleModulus;
    // Maps 1..32718 onto slots 0..118; the first draw after Seed has index 17509 and takes slot
    // 63.
    const uint32_t i = (_shuffleIndex - 1) * kTableSize / (kShuffleModulus - 1);
    const uint64_t value = _table[i];
    _table[i] = NextRaw();
    return value;
}

} // namespace cmn
