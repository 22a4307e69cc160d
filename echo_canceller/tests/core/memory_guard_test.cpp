/*
 * Checks that the engine stays inside the two memory blocks it asks for. The order of calls
 * matters: aec_QueryMemory gives the sizes, the test sets the base addresses, and aec_Init builds
 * the instance in them from the same configuration. The first test then processes noise, switches
 * rates, applies a preset and resets before it looks at the guard bytes around both blocks. The
 * second uses plain heap blocks of the exact size.
 */
#include "aec.h"
#include "options/option_word.h"

#include <cmath>
#include <cstdlib>
#include <gtest/gtest.h>
#include <random>
#include <vector>

namespace {

using namespace aec;

constexpr size_t kGuard = 64;
constexpr unsigned char kGuardByte = 0xA5;

// One block inside a larger buffer, at a chosen distance from a 32-byte boundary, with guard bytes on
// both sides.
struct GuardedBlock {
    std::vector<unsigned char> buffer;
    // Points into the storage of buffer, so a copy of this struct would still refer to the
    // original's bytes.
    unsigned char* base = nullptr;
    size_t size = 0;

    // Alignment can move the block by up to 31 bytes and misalign, which must stay below 32, by up
    // to 31 more. The 64 spare bytes cover both and leave at least a full guard behind the block.
    GuardedBlock(size_t bytes, size_t misalign) : buffer(bytes + 2 * kGuard + 64, kGuardByte), size(bytes) {
        unsigned char* p = buffer.data() + kGuard;
        // With an address 16 past a boundary and a misalign of 13, this adds 16 + 13 = 29. The
        // outer remainder keeps an address already on a boundary from moving by 32.
        p += (32 - reinterpret_cast<uintptr_t>(p) % 32) % 32 + misalign;
        base = p;
        // Starting from 0xFF instead of zero exposes code that relies on cleared memory: read as a
        // float, four such bytes are NaN.
        std::fill(base, base + size, 0xFF);
    }

    // Compares every byte outside the block, including the padding that alignment left over, so
    // the margin checked can be wider than kGuard.
    bool GuardsIntact() const {
        for (const unsigned char* p = buffer.data(); p < base; ++p)
            if (*p != kGuardByte)
                return false;
        for (const unsigned char* p = base + size; p < buffer.data() + buffer.size(); ++p)
            if (*p != kGuardByte)
                return false;
        return true;
    }
};

struct GuardCase {
    const char* name;
    uint32_t mask;
    uint64_t options;
    int16_t delayMs;
    size_t misalign;
};

void PrintTo(const GuardCase& c, std::ostream* os) {
    *os << c.name;
}

uint64_t Formats(uint64_t word, uint32_t format) {
    return SetField(SetField(SetField(word, kSinFormat, format), kRinFormat, format), kSoutFormat, format);
}

// Fills one frame of the configured format with loud noise.
void FillFrame(std::vector<unsigned char>& frame, uint32_t format, int samples, std::mt19937& rng) {
    std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
    for (int i = 0; i < samples; ++i) {
        // The 32-bit factor lies a little under 2 to the power 31, so the conversion cannot
        // overflow. Float samples reach 1.9, beyond the full scale of 1.0.
        const float v = dist(rng);
        if (format == kFormat16Bit)
            reinterpret_cast<int16_t*>(frame.data())[i] = static_cast<int16_t>(v * 32767);
        else if (format == kFormat32Bit)
            reinterpret_cast<int32_t*>(frame.data())[i] = static_cast<int32_t>(v * 2147483000.0f);
        else
            reinterpret_cast<float*>(frame.data())[i] = v * 1.9f;
    }
}

class MemoryGuards : public testing::TestWithParam<GuardCase> {};

TEST_P(MemoryGuards, StayIntactThroughEveryOperation) {
    const GuardCase& c = GetParam();
    aec_Config config = aec_GetDefaultConfig();
    config.capMask = c.mask;
    config.options = c.options;
    config.refDelayMs = c.delayMs;
    aec_MemTab memTab{};
    ASSERT_EQ(aec_QueryMemory(&memTab, &config), 2);
    GuardedBlock b0(memTab.entries[0].size, c.misalign);
    // The second block gets another offset from the same case: 13 gives 91 % 32 = 27, and 31 gives
    // 217 % 32 = 25.
    GuardedBlock b1(memTab.entries[1].size, (c.misalign * 7) % 32);
    memTab.entries[0].base = b0.base;
    memTab.entries[1].base = b1.base;
    aec_Instance* instance = aec_Init(&memTab, 2, &config);
    ASSERT_NE(instance, nullptr);

    std::mt19937 rng(11);
    auto run = [&](int frames) {
        // Read again on every run, because aec_SetConfig or aec_ApplyPreset may have changed the
        // frame length or formats since the last one. Four bytes per sample fit the widest format.
        const aec_Working& w = aec_GetParams(instance)->working;
        std::vector<unsigned char> sin(static_cast<size_t>(w.row.frame) * 4), rin(sin.size()),
            sout(sin.size());
        for (int f = 0; f < frames; ++f) {
            FillFrame(sin, w.sinFormat, w.row.frame, rng);
            FillFrame(rin, w.rinFormat, w.row.frame, rng);
            ASSERT_EQ(aec_Process(instance, sin.data(), rin.data(), sout.data()), 1);
        }
    };
    run(12);
    // Every other rate the mask allows, in the same memory.
    for (int mode = 0; mode < 6; ++mode) {
        // Starts from the original configuration each time, so only the rate mode differs. A rate
        // that is refused is passed over without failing the test.
        aec_Config next = config;
        next.options = SetField(config.options, kRateMode, static_cast<uint64_t>(mode));
        if (aec_SetConfig(instance, &next) == 1)
            run(4);
    }
    ASSERT_EQ(aec_ApplyPreset(instance, 2), 1);
    run(4);
    aec_Reset(instance);
    EXPECT_TRUE(b0.GuardsIntact());
    EXPECT_TRUE(b1.GuardsIntact());
}

constexpr uint32_t kFullMask = kDefaultCapMask;
constexpr uint32_t kNarrowband16 = kDefaultCapMask | 0x3E | 0x7E000000u;

// The four misaligned cases use odd offsets, so the engine has to find any alignment it needs
// within the size it asked for. Together the cases cover the three sample formats and delays from
// 0 to 511 ms.
INSTANTIATE_TEST_SUITE_P(
    Table, MemoryGuards,
    testing::Values(
        GuardCase{"UltraWidebandFloatLongestDelay", kFullMask,
                  Formats(SetField(SetField(0, kRateMode, 5), kTailMs, 511), kFormatFloat), 511, 0},
        GuardCase{"Superwideband32BitMisaligned", kFullMask,
                  Formats(SetField(SetField(0, kRateMode, 4), kTailMs, 300), kFormat32Bit), 200, 13},
        GuardCase{"Wideband16BitMisaligned", kFullMask, SetField(SetField(0, kRateMode, 1), kTailMs, 100), 0,
                  31},
        GuardCase{"Narrowband16BitOnlyMask", kNarrowband16, SetField(0, kTailMs, 511), 511, 1},
        GuardCase{"Radix3RateMisaligned", kFullMask | 0x38,
                  Formats(SetField(SetField(0, kRateMode, 2), kTailMs, 256), kFormatFloat), 100, 5}),
    [](const auto& info) { return info.param.name; });

// Blocks of exactly the queried size on the heap: the sanitizer build reports any access beyond them.
TEST(MemoryBlocks, ExactSizeBlocksSuffice) {
    // The size depends on the configuration, so the rate mode and delay are set before the query
    // and left alone until aec_Init.
    aec_Config config = aec_GetDefaultConfig();
    config.options = Formats(SetField(config.options, kRateMode, 5), kFormatFloat);
    config.refDelayMs = 511;
    aec_MemTab memTab{};
    ASSERT_EQ(aec_QueryMemory(&memTab, &config), 2);
    void* b0 = std::malloc(memTab.entries[0].size);
    void* b1 = std::malloc(memTab.entries[1].size);
    memTab.entries[0].base = b0;
    memTab.entries[1].base = b1;
    aec_Instance* instance = aec_Init(&memTab, 2, &config);
    ASSERT_NE(instance, nullptr);
    std::vector<float> in(960), out(960);
    for (int f = 0; f < 10; ++f) {
        // The phase runs on over frames of 960 samples, the frame length of rate mode 5.
        for (size_t i = 0; i < in.size(); ++i)
            in[i] = std::sin(0.01f * static_cast<float>(i + 960 * f));
        aec_Process(instance, in.data(), in.data(), out.data());
    }
    // The test owns both blocks and may free them only after the last call that uses the instance.
    std::free(b0);
    std::free(b1);
}

} // namespace
