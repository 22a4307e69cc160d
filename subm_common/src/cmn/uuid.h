#pragma once

#include <array>
#include <cstdint>

namespace cmn {

// A 16-byte identifier; see MakeUuid for the layout of the ones NewUuid makes.
using Uuid = std::array<uint8_t, 16>;

// Characters of an identifier's text with its NUL.
constexpr int kUuidTextSize = 36;

// A new identifier from the clock, a process-wide counter and 48 random bits. Any thread may call it.
void NewUuid(Uuid& out);

// The 35-character text (8-4-4-16 uppercase hexadecimal digits; the first three groups low byte first)
// and a NUL, written into out (kUuidTextSize characters); returns out. Allocates nothing.
wchar_t* UuidToString(const Uuid& id, wchar_t* out);

// The sum, modulo 2^32, of the identifier's four 32-bit words, each read most significant byte first.
uint32_t UuidHash32(const Uuid& id);

// Lays out an identifier: bytes 0-3 bits 0-31 of time, 4-5 bits 32-47, 6 the version nibble 4 and bits
// 56-59, 7 bits 48-55 (each group most significant byte first); 8 the variant bits 10 and bits 8-13 of
// count, 9 bits 0-7 of count; 10-15 bits 0-47 of random, most significant byte first.
void MakeUuid(uint64_t time, uint32_t count, uint64_t random, Uuid& out);

// The time value of an identifier: the system time (100-ns units) whose part below one second is
// replaced by the counter's position within its current second; unchanged when frequency is 0.
uint64_t UuidTimeValue(uint64_t systemTime100Ns, uint64_t ticks, uint64_t frequency);

} // namespace cmn
