/*
 * Checks the engine's C interface: the memory sizes it asks for, which arguments it refuses, the
 * parameters it derives and what each operation leaves untouched on failure. A caller first
 * queries the sizes, then supplies two blocks, and aec_Init places the instance in block 0;
 * EngineMemory does these steps for the tests that need a working instance. Status and parameters
 * read back through the interface show whether a call took effect. A micLevel of -10000 serves
 * throughout as the mark of an instance that has processed nothing since its start or last reset.
 */
#include "aec.h"
#include "core/instance.h"
#include "options/config.h"
#include "options/option_word.h"
#include "support/engine_memory.h"

#include <cstring>
#include <gtest/gtest.h>
#include <vector>

namespace {

using namespace aec;

// The option word is replaced whole, so a word of 0 clears every option field; the remaining
// settings keep their defaults.
aec_Config ConfigWith(uint64_t options, uint32_t mask = kDefaultCapMask) {
    aec_Config c = aec_GetDefaultConfig();
    c.options = options;
    c.capMask = mask;
    return c;
}

// Block sizes follow from the capacity values: 439 + the seven rounded block-0 entries and 143 + the ten
// rounded scratch entries (the sums are written out below).
TEST(QueryMemory, SizesBothBlocksForTheLargestConfiguration) {
    // Two of the sums traced: Rin holds the delay and one transform, (24528 + 3072) x 4 = 110400
    // bytes, and the filter takes 70 x (1536 x 4 + 64) = 434560.
    const aec_Config config = aec_GetDefaultConfig();
    aec_MemTab memTab{};
    ASSERT_EQ(aec_QueryMemory(&memTab, &config), 2);
    EXPECT_EQ(memTab.count, 2);
    // 48000 Hz, N 3072, 511 ms delay (24528 samples), 26 partitions, 4-byte samples, 1536 bins:
    // Rin 110400, Sin 12288, output 12288, noise 9248, echo model 12288, ARC 6144, and the filter's 70
    // planes of 1536 floats and a cache line each, 434560.
    EXPECT_EQ(memTab.entries[0].size, 439u + 110400 + 12288 + 12288 + 9248 + 12288 + 434560 + 6144);
    // Spectra 3 x 6176, magnitudes 4 x 6144, gains 3072, flags 1536, shared (FFT) 12320 + 12288.
    EXPECT_EQ(memTab.entries[1].size, 143u + 3 * 6176 + 4 * 6144 + 3072 + 1536 + 12320 + 12288);
}

// Bits are added to the mask and the blocks shrink, so a set bit here rules a choice out. Rin
// shows the rounding: (4088 + 512) x 2 = 9200 bytes becomes 9216, the next multiple of 32.
TEST(QueryMemory, SmallerMaskNeedsLess) {
    // Only 8000 Hz and only 16-bit samples: N 512, 4088 delay samples, 2-byte samples, 256 bins; the
    // filter's 70 planes of 256 floats and a cache line.
    const uint32_t mask = kDefaultCapMask | 0x3E | 0x7E000000u;
    const aec_Config config = ConfigWith(aec_GetDefaultConfig().options, mask);
    aec_MemTab memTab{};
    ASSERT_EQ(aec_QueryMemory(&memTab, &config), 2);
    EXPECT_EQ(memTab.entries[0].size, 439u + 9216 + 1024 + 1024 + 1568 + 2048 + 76160 + 1024);
    EXPECT_EQ(memTab.entries[1].size, 143u + 3 * 1056 + 4 * 1024 + 512 + 256 + 2080 + 2048);
}

TEST(QueryMemory, RefusesMissingArguments) {
    const aec_Config config = aec_GetDefaultConfig();
    aec_MemTab memTab{};
    EXPECT_EQ(aec_QueryMemory(nullptr, &config), 0);
    EXPECT_EQ(aec_QueryMemory(&memTab, nullptr), 0);
}

// One way to make a valid aec_Init call invalid. spoil gets all three arguments by reference, so a
// single test body serves every case; as a plain function pointer it takes only lambdas without
// captures.
struct InitCase {
    const char* name;
    void (*spoil)(aec_MemTab& memTab, int& count, aec_Config& config);
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// InitCase; failures then show the name instead of raw bytes.
void PrintTo(const InitCase& c, std::ostream* os) {
    *os << c.name;
}

class InitRefuses : public testing::TestWithParam<InitCase> {};

TEST_P(InitRefuses, GivesNoneAndWritesNoTag) {
    aec_Config config = aec_GetDefaultConfig();
    aec_MemTab memTab{};
    ASSERT_EQ(aec_QueryMemory(&memTab, &config), 2);
    // The 0xEE fill makes any write to block 0 visible, the tag included.
    std::vector<unsigned char> b0(memTab.entries[0].size, 0xEE), b1(memTab.entries[1].size, 0xEE);
    memTab.entries[0].base = b0.data();
    memTab.entries[1].base = b1.data();
    int count = 2;
    // Spoiling comes last, after the call has been made valid, so each refusal has one cause and
    // the null bases are not overwritten.
    GetParam().spoil(memTab, count, config);
    EXPECT_EQ(aec_Init(&memTab, count, &config), nullptr);
    EXPECT_EQ(b0, std::vector<unsigned char>(b0.size(), 0xEE));
}

INSTANTIATE_TEST_SUITE_P(
    Table, InitRefuses,
    testing::Values(
        InitCase{"CountZero", [](aec_MemTab&, int& n, aec_Config&) { n = 0; }},
        InitCase{"CountOne", [](aec_MemTab&, int& n, aec_Config&) { n = 1; }},
        InitCase{"NoBase0", [](aec_MemTab& m, int&, aec_Config&) { m.entries[0].base = nullptr; }},
        InitCase{"NoBase1", [](aec_MemTab& m, int&, aec_Config&) { m.entries[1].base = nullptr; }},
        InitCase{"Block0Short", [](aec_MemTab& m, int&, aec_Config&) { m.entries[0].size -= 1; }},
        InitCase{"Block1Short", [](aec_MemTab& m, int&, aec_Config&) { m.entries[1].size -= 1; }},
        InitCase{"NoEchoPathMask",
                 [](aec_MemTab&, int&, aec_Config& c) {
                     // Both fields are set to 0 along with the mask bit, so the refusal cannot be
                     // put down to either option being on.
                     c.capMask |= kMaskNoEchoPath;
                     c.options = SetField(SetField(c.options, kEchoSupp, 0), kArcLevel, 0);
                 }},
        InitCase{"RefusedConfig", [](aec_MemTab&, int&, aec_Config& c) { c.refDelayMs = -5; }}),
    [](const auto& info) { return info.param.name; });

TEST(Init, RefusesMissingArguments) {
    const aec_Config config = aec_GetDefaultConfig();
    aec_MemTab memTab{};
    EXPECT_EQ(aec_Init(nullptr, 2, &config), nullptr);
    EXPECT_EQ(aec_Init(&memTab, 2, nullptr), nullptr);
}

TEST(Init, TagsAnAlignedRecordInBlock0) {
    EngineMemory m(aec_GetDefaultConfig());
    ASSERT_NE(m.instance, nullptr);
    // The vector may start at any address, so the record sits at the first multiple of 32 inside
    // it, 0 to 31 bytes in.
    const auto address = reinterpret_cast<uintptr_t>(m.instance);
    EXPECT_EQ(address % 32, 0u);
    EXPECT_LT(address - reinterpret_cast<uintptr_t>(m.block0.data()), 32u);
    uint64_t tag;
    // The tag is the first 8 bytes of the record; memcpy reads them without needing the type's
    // definition.
    std::memcpy(&tag, m.instance, sizeof tag);
    EXPECT_EQ(tag, 0x24526BF8EA6ECACEull);
    EXPECT_EQ(aec_GetStatus(m.instance)->micLevel, -10000);
    const aec_Params* p = aec_GetParams(m.instance);
    EXPECT_EQ(p->config.options, aec_GetDefaultConfig().options);
    // The capacity follows the mask and the working values follow the options: memory is laid out
    // for N 3072 although the instance starts at 8000 Hz.
    EXPECT_EQ(p->capacity.row.fftSize, 3072);
    EXPECT_EQ(p->capacity.maxDelaySamples, 24528);
    EXPECT_EQ(p->capacity.maxPartitions, 26);
    EXPECT_EQ(p->working.row.rate, 8000);
    EXPECT_EQ(p->working.partitions, 13);
    EXPECT_EQ(p->working.partitionConst, 4096 + 512 * 13);
    EXPECT_EQ(p->working.synthesisGain, 27279);
    EXPECT_EQ(p->working.rateConst1, 8691);
    EXPECT_EQ(p->working.rateConst2, 6809);
    EXPECT_EQ(p->working.highPassWidth, 3);
}

TEST(SetConfig, KeepsTheInstanceMaskAndResets) {
    EngineMemory m(
        ConfigWith(aec_GetDefaultConfig().options, SetField(kDefaultCapMask, kMaskMaxTailMs, 300)));
    ASSERT_NE(m.instance, nullptr);
    // A loud frame lifts micLevel off its starting value; without it the later check for -10000
    // could not tell a reset from an idle instance.
    std::vector<int16_t> tone(160);
    for (size_t i = 0; i < tone.size(); ++i)
        tone[i] = static_cast<int16_t>(i % 2 ? 9000 : -9000);
    std::vector<int16_t> out(160);
    aec_Process(m.instance, tone.data(), tone.data(), out.data());
    EXPECT_GT(aec_GetStatus(m.instance)->micLevel, -10000);

    aec_Config next = aec_GetDefaultConfig();
    next.options = SetField(next.options, kRateMode, 1);
    next.capMask = 0x3F; // ignored: the instance keeps its own
    // The instance now runs at 16000 Hz inside the memory it was given at the start; its blocks
    // are not supplied again.
    ASSERT_EQ(aec_SetConfig(m.instance, &next), 1);
    const aec_Params* p = aec_GetParams(m.instance);
    EXPECT_EQ(p->config.capMask, SetField(kDefaultCapMask, kMaskMaxTailMs, 300));
    EXPECT_EQ(p->working.row.rate, 16000);
    EXPECT_EQ(aec_GetStatus(m.instance)->micLevel, -10000);

    // 1 ms above the 300 that the instance's own mask allows: the call is refused and the working
    // rate stays as it was.
    next.options = SetField(next.options, kTailMs, 301);
    EXPECT_EQ(aec_SetConfig(m.instance, &next), 0);
    EXPECT_EQ(aec_GetParams(m.instance)->working.row.rate, 16000);
    EXPECT_EQ(aec_SetConfig(m.instance, nullptr), 0);
}

TEST(ApplyPreset, ReplacesThePresetFieldsAndTheTail) {
    // The word starts with only the rate mode set, which shows that a preset keeps fields outside
    // its own set.
    EngineMemory m(ConfigWith(SetField(0, kRateMode, 3)));
    ASSERT_NE(m.instance, nullptr);
    ASSERT_EQ(aec_ApplyPreset(m.instance, 2), 1);
    const uint64_t word = aec_GetParams(m.instance)->config.options;
    EXPECT_EQ(word, SetField(ApplyPresetFields(SetField(0, kRateMode, 3), 2), kTailMs, 256));
    // Number 7 also returns 1, and the word stays the same as after preset 2.
    ASSERT_EQ(aec_ApplyPreset(m.instance, 7), 1);
    EXPECT_EQ(aec_GetParams(m.instance)->config.options, word);
}

TEST(ApplyPreset, TailIsTheMaskLargestWhenBelow256) {
    EngineMemory m(ConfigWith(0, SetField(kDefaultCapMask, kMaskMaxTailMs, 200)));
    ASSERT_NE(m.instance, nullptr);
    // The tail becomes the smaller of 256 and the mask's 200 ms, which makes 10 partitions of 20
    // ms.
    ASSERT_EQ(aec_ApplyPreset(m.instance, 0), 1);
    EXPECT_EQ(GetField(aec_GetParams(m.instance)->config.options, kTailMs), 200u);
    EXPECT_EQ(aec_GetParams(m.instance)->working.partitions, 10);
}

// Every operation checks the pointer and the tag first and then leaves everything alone.
TEST(WrongInstance, NothingIsReadOrWritten) {
    EngineMemory m(aec_GetDefaultConfig());
    ASSERT_NE(m.instance, nullptr);
    std::vector<unsigned char> fake(m.block0.begin(), m.block0.end());
    const size_t offset = static_cast<size_t>(reinterpret_cast<unsigned char*>(m.instance) - m.block0.data());
    fake[offset] ^= 1; // a copy of a real instance with its tag spoilt
    auto* wrong = reinterpret_cast<aec_Instance*>(fake.data() + offset);
    const std::vector<unsigned char> fakeBefore = fake;
    // The byte copy still holds the real instance's pointers, so an operation that got past the
    // tag check could write into m's scratch; that is why block 1 is compared too.
    const std::vector<unsigned char> scratchBefore = m.block1;

    std::vector<int16_t> in(160, 1234);
    std::vector<int16_t> out(160, 0x5A5A);
    const std::vector<int16_t> outBefore = out;
    for (aec_Instance* p : {wrong, static_cast<aec_Instance*>(nullptr)}) {
        EXPECT_EQ(aec_Process(p, in.data(), in.data(), out.data()), 0);
        EXPECT_EQ(aec_GetStatus(p), nullptr);
        EXPECT_EQ(aec_GetParams(p), nullptr);
        const aec_Config config = aec_GetDefaultConfig();
        EXPECT_EQ(aec_SetConfig(p, &config), 0);
        EXPECT_EQ(aec_ApplyPreset(p, 1), 0);
        // aec_Reset returns nothing, so only the comparisons after the loop can show that it left
        // the memory alone.
        aec_Reset(p);
    }
    EXPECT_EQ(out, outBefore);
    EXPECT_EQ(fake, fakeBefore);
    EXPECT_EQ(m.block1, scratchBefore);
}

// The instance is valid and one buffer at a time is null. The unchanged micLevel shows that the
// refused calls did not count as a frame.
TEST(WrongBuffers, ProcessWritesNothing) {
    EngineMemory m(aec_GetDefaultConfig());
    ASSERT_NE(m.instance, nullptr);
    std::vector<int16_t> in(160, 1234);
    std::vector<int16_t> out(160, 0x5A5A);
    EXPECT_EQ(aec_Process(m.instance, nullptr, in.data(), out.data()), 0);
    EXPECT_EQ(aec_Process(m.instance, in.data(), nullptr, out.data()), 0);
    EXPECT_EQ(aec_Process(m.instance, in.data(), in.data(), nullptr), 0);
    EXPECT_EQ(out, std::vector<int16_t>(160, 0x5A5A));
    EXPECT_EQ(aec_GetStatus(m.instance)->micLevel, -10000);
}

TEST(Descriptor, ListsTheOperations) {
    const aec_Descriptor& d = aec_EngineDescriptor;
    EXPECT_EQ(d.queryMemory, &aec_QueryMemory);
    EXPECT_EQ(d.process, &aec_Process);
    EXPECT_EQ(d.maxBlock0Bytes, 0x7FFFFFFFu);
    EXPECT_EQ(d.maxBlock1Bytes, 0x7FFFFFFFu);
    EXPECT_STREQ(d.name, "Ultra wideband AEC");
    EXPECT_EQ(d.reserved, nullptr);
    // Index 90 is the last of 91 entries, so adding or removing an option means changing both
    // lines.
    EXPECT_EQ(d.optionCount, 91);
    EXPECT_STREQ(d.options[90].name, "-fpSout");
}

} // namespace
