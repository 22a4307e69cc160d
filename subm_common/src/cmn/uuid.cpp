/*
 * Builds 16-byte identifiers and turns them into text or a 32-bit hash. NewUuid collects a clock
 * value, a count and random bits and hands them to MakeUuid, which only arranges bytes. Concurrent
 * callers share an atomic counter and one random source behind a mutex.
 */
#include "cmn/uuid.h"

#include "cmn/uuid_random.h"
#include "os/mul_div.h"
#include "platform/system_clock.h"
#include "platform/tick_counter.h"

#include <atomic>
#include <mutex>

namespace cmn {
namespace {

constexpr uint64_t k100NsPerSecond = 10000000;

std::atomic<uint32_t> g_uuidCounter{0};

// The process-wide random source, seeded by its first user; later arrivals wait until it is ready.
struct SharedRandom {
    SharedRandom() { random.Seed(os::GetSystemTime100Ns(), os::GetTicks()); }

    std::mutex mutex; // guards random
    UuidRandom random;
};

uint64_t DrawRandom() {
    static SharedRandom shared;
    std::lock_guard lock(shared.mutex);
    return shared.random.Draw();
}

uint8_t Byte(uint64_t v, int shift) {
    return static_cast<uint8_t>(v >> shift);
}

wchar_t* PutHexByte(uint8_t b, wchar_t* out) {
    static constexpr wchar_t kDigits[] = L"0123456789ABCDEF";
    *out++ = kDigits[b >> 4];
    *out++ = kDigits[b & 0xF];
    return out;
}

} // namespace

uint64_t UuidTimeValue(uint64_t systemTime100Ns, uint64_t ticks, uint64_t frequency) {
    if (frequency == 0)
        return systemTime100Ns;
    // With system time 123456789, ticks 2500 and frequency 1000, the whole second is 120000000 and
    // the remainder 500 ticks becomes 5000000, giving 125000000.
    return systemTime100Ns / k100NsPerSecond * k100NsPerSecond +
           os::MulDivU64(ticks % frequency, k100NsPerSecond, frequency);
}

void MakeUuid(uint64_t time, uint32_t count, uint64_t random, Uuid& out) {
    out[0] = Byte(time, 24);
    out[1] = Byte(time, 16);
    out[2] = Byte(time, 8);
    out[3] = Byte(time, 0);
    out[4] = Byte(time, 40);
    out[5] = Byte(time, 32);
    // The version nibble takes the place of time bits 60-63, which are dropped.
    out[6] = static_cast<uint8_t>(0x40 | (Byte(time, 56) & 0x0F));
    out[7] = Byte(time, 48);
    // Only 14 bits of the count are kept, so this field repeats after 16384 identifiers; count
    // 0x1234 gives bytes 0x92 and 0x34.
    out[8] = static_cast<uint8_t>(0x80 | ((count >> 8) & 0x3F));
    out[9] = Byte(count, 0);
    for (int i = 0; i < 6; ++i)
        out[10 + i] = Byte(random, 40 - 8 * i);
}

void NewUuid(Uuid& out) {
    const uint32_t count = g_uuidCounter.fetch_add(1);
    const uint64_t time = UuidTimeValue(os::GetSystemTime100Ns(), os::GetTicks(), os::GetTickFrequency());
    MakeUuid(time, count, DrawRandom(), out);
}

wchar_t* UuidToString(const Uuid& id, wchar_t* out) {
    // Byte indexes in writing order; kDash marks a group break.
    constexpr int kDash = -1;
    // Bytes 00 to 0F come out as 03020100-0504-0706-08090A0B0C0D0E0F.
    static constexpr int kOrder[] = {3,     2, 1, 0,  kDash, 5,  4,  kDash, 7, 6,
                                     kDash, 8, 9, 10, 11,    12, 13, 14,    15};
    wchar_t* p = out;
    for (int index : kOrder) {
        if (index == kDash)
            *p++ = L'-';
        else
            p = PutHexByte(id[static_cast<size_t>(index)], p);
    }
    *p = L'\0';
    return out;
}

uint32_t UuidHash32(const Uuid& id) {
    uint32_t sum = 0;
    for (size_t word = 0; word < 4; ++word) {
        const size_t i = word * 4;
        // Each shifted byte is widened to uint32_t first; as a promoted int, a byte of 0x80 or
        // more shifted by 24 would reach the sign bit.
        sum += uint32_t{id[i]} << 24 | uint32_t{id[i + 1]} << 16 | uint32_t{id[i + 2]} << 8 | id[i + 3];
    }
    return sum;
}

} // namespace cmn
