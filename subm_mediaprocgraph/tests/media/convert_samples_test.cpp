/*
 * Checks the conversion of sample blocks between 8, 16, 24 and 32-bit integers and 32 and 64-bit
 * floats. Small helpers pack typed values into bytes, run the converter over them as one channel
 * and unpack the result, so each test states only its inputs and expected outputs. The expected
 * values fix the scaling by powers of two, the cut towards zero, the clamping and the treatment of
 * NaN. Further tests check how much is written and that a refused format leaves the destination
 * untouched. The tests share constants but no changing state, so their order doesn't matter.
 */
#include "media/convert_samples.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <gtest/gtest.h>
#include <limits>
#include <vector>

namespace {

using Media::ConvertSamples;
using Bytes = std::vector<uint8_t>;

// The width alone doesn't identify a format: 32 bits can be integer or float.
struct Format {
    int bits;
    bool isFloat;
};

// The expected values below treat 8-bit samples as unsigned with silence at 128, and the wider
// integers as signed with silence at 0.
constexpr Format kI8{8, false}, kI16{16, false}, kI24{24, false}, kI32{32, false}, kF32{32, true},
    kF64{64, true};
// The equal-format and all-pairs tests loop over this table, so a format missing here is not
// covered by them.
constexpr Format kAll[] = {kI8, kI16, kI24, kI32, kF32, kF64};

size_t BytesOf(Format f) {
    return static_cast<size_t>(f.bits / 8);
}

// The destination starts as 0xAA, so a byte the converter skips shows up in a comparison instead
// of passing for a zero. Sizes follow from the sample count: 3 bytes of 24-bit input are 1 sample
// and give 4 bytes of 32-bit output.
Bytes Convert(Format to, Format from, const Bytes& src) {
    const size_t count = src.size() / BytesOf(from);
    Bytes dst(count * BytesOf(to), 0xAA);
    EXPECT_TRUE(
        ConvertSamples(dst.data(), to.bits, to.isFloat, src.data(), from.bits, from.isFloat, count, 1));
    return dst;
}

template <typename T> Bytes Raw(const std::vector<T>& values) {
    Bytes bytes(values.size() * sizeof(T));
    std::memcpy(bytes.data(), values.data(), bytes.size());
    return bytes;
}

// The byte count must be a multiple of the sample size, because the copy takes all the bytes while
// the vector is sized in whole samples.
template <typename T> std::vector<T> Values(const Bytes& bytes) {
    std::vector<T> values(bytes.size() / sizeof(T));
    std::memcpy(values.data(), bytes.data(), bytes.size());
    return values;
}

// Packs the low three bytes of each value, lowest first. The unsigned cast makes the shift plain
// bit movement for negative values too: -83 is 0xFFFFFFAD and becomes AD FF FF.
Bytes I24(const std::vector<int32_t>& values) {
    Bytes bytes;
    for (const int32_t v : values)
        for (int i = 0; i < 3; ++i)
            bytes.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i)));
    return bytes;
}

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Float samples to every integer format, in both float widths.
struct FloatCase {
    double x;
    // Offset by 128, so 0.5 gives 64 + 128 = 192.
    uint8_t i8;
    int16_t i16;
    int32_t i24;
    int32_t i32;
};

// Each value is scaled by 2^(bits - 1), cut towards zero and clamped. 1.0 scales to 32768 in 16
// bits, which doesn't fit, so 32767 is expected. -0.00001 scales to -83.9 in 24 bits and gives
// -83; in 8 bits it scales to -0.001 and gives plain silence, 128, where rounding down would give
// 127. The lowest 32-bit value is written as -2147483647 - 1 because 2147483648 doesn't fit an
// int.
const FloatCase kFloatCases[] = {
    {1.0, 255, 32767, 8388607, 2147483647},
    {-1.0, 0, -32768, -8388608, -2147483647 - 1},
    {0.5, 192, 16384, 4194304, 1073741824},
    {0.0, 128, 0, 0, 0},
    {-0.00001, 128, 0, -83, -21474},
    {2.5, 255, 32767, 8388607, 2147483647},
    {-2.5, 0, -32768, -8388608, -2147483647 - 1},
    {kInf, 255, 32767, 8388607, 2147483647},
    {-kInf, 0, -32768, -8388608, -2147483647 - 1},
    {1e30, 255, 32767, 8388607, 2147483647},
    {-1e30, 0, -32768, -8388608, -2147483647 - 1},
    {1e300, 255, 32767, 8388607, 2147483647}, // infinite as float 32
    {kNaN, 128, 0, 0, 0},
    {-kNaN, 128, 0, 0, 0},
};

TEST(ConvertSamplesTest, FloatToIntegerTruncatesClampsAndSilencesNaN) {
    std::vector<double> doubles;
    std::vector<float> floats;
    for (const FloatCase& c : kFloatCases) {
        doubles.push_back(c.x);
        floats.push_back(static_cast<float>(c.x));
    }
    // Both float widths are held to the same table, so a difference between the two source paths
    // shows up here.
    for (const auto& [from, src] : {std::pair{kF64, Raw(doubles)}, std::pair{kF32, Raw(floats)}}) {
        const Bytes i8 = Convert(kI8, from, src);
        const std::vector<int16_t> i16 = Values<int16_t>(Convert(kI16, from, src));
        const Bytes i24 = Convert(kI24, from, src);
        const std::vector<int32_t> i32 = Values<int32_t>(Convert(kI32, from, src));
        for (size_t i = 0; i < std::size(kFloatCases); ++i) {
            const FloatCase& c = kFloatCases[i];
            SCOPED_TRACE(testing::Message() << c.x << (from.bits == 32 ? " as float 32" : " as float 64"));
            EXPECT_EQ(i8[i], c.i8);
            EXPECT_EQ(i16[i], c.i16);
            // No built-in type is 24 bits wide, so sample i is compared as the three bytes
            // starting at 3 * i.
            EXPECT_EQ(
                Bytes(i24.begin() + static_cast<long>(3 * i), i24.begin() + static_cast<long>(3 * i + 3)),
                I24({c.i24}));
            if (from.bits == 64 || c.x != -0.00001) { // -0.00001 as float 32 is not exactly that
                EXPECT_EQ(i32[i], c.i32);
            }
        }
    }
}

TEST(ConvertSamplesTest, IntegerToFloatIsExactInDouble) {
    const std::vector<double> f64 =
        Values<double>(Convert(kF64, kI16, Raw(std::vector<int16_t>{-32768, 32767, 1})));
    // Exact comparison is right here: dividing a 16-bit integer by 32768 only changes the
    // exponent, so a double holds the result without rounding.
    EXPECT_EQ(f64[0], -1.0);
    EXPECT_EQ(f64[1], 0.999969482421875);
    EXPECT_EQ(f64[2], 1.0 / 32768);
    const std::vector<float> f32 =
        Values<float>(Convert(kF32, kI16, Raw(std::vector<int16_t>{-32768, 32767})));
    EXPECT_EQ(f32[0], -1.0f);
    EXPECT_EQ(f32[1], 0.999969482421875f);
    // The offset of 128 comes off before scaling: 0 becomes -128 / 128 = -1 and 255 becomes 127 /
    // 128, just short of 1.
    const std::vector<float> from8 = Values<float>(Convert(kF32, kI8, Bytes{0, 128, 255}));
    EXPECT_EQ(from8, (std::vector<float>{-1.0f, 0.0f, 127.0f / 128}));
    const std::vector<double> from32 =
        Values<double>(Convert(kF64, kI32, Raw(std::vector<int32_t>{-2147483647 - 1, 2147483647})));
    EXPECT_EQ(from32[0], -1.0);
    EXPECT_EQ(from32[1], 2147483647.0 / 2147483648.0);
    const std::vector<float> from32f =
        Values<float>(Convert(kF32, kI32, Raw(std::vector<int32_t>{2147483647})));
    // 2147483647 needs 31 significant bits and a float has 24, so the expected value is rounded to
    // float as well.
    EXPECT_EQ(from32f[0], static_cast<float>(2147483647.0 / 2147483648.0));
}

TEST(ConvertSamplesTest, Integer24Extremes) {
    // Lowest byte first this is 0x800000, or -8388608. The top bit has to be carried into the
    // upper byte of a wider integer, or the value would come out positive.
    const Bytes most = {0x00, 0x00, 0x80};
    EXPECT_EQ(Values<float>(Convert(kF32, kI24, most))[0], -1.0f);
    EXPECT_EQ(Values<int16_t>(Convert(kI16, kI24, most))[0], -32768);
    // 0x7FFFFF is 8388607. Dropping 8 bits leaves 32767; dropping 16 leaves 127, which the 8-bit
    // offset turns into 255.
    const Bytes top = {0xFF, 0xFF, 0x7F};
    EXPECT_EQ(Values<double>(Convert(kF64, kI24, top))[0], 8388607.0 / 8388608.0);
    EXPECT_EQ(Values<int16_t>(Convert(kI16, kI24, top))[0], 32767);
    EXPECT_EQ(Convert(kI8, kI24, top), Bytes{255});
    EXPECT_EQ(Values<int32_t>(Convert(kI32, kI24, most))[0], -2147483647 - 1);
}

// Narrowing keeps the high bytes without rounding, and widening fills the new low bytes with
// zeros. An 8-bit source has 128 taken off before the shift, and an 8-bit destination has it added
// afterwards.
TEST(ConvertSamplesTest, IntegerToIntegerShifts) {
    struct Case {
        Format to;
        Format from;
        Bytes src;
        Bytes dst;
    };
    // 0x12345678 narrows to 0x1234. Widening doesn't stretch to full scale: 8-bit 255 is 127, and
    // 127 << 8 is 0x7F00, not 0x7FFF. 8-bit 129 is 1, which lands in the top byte of a 32-bit
    // sample.
    const Case cases[] = {
        {kI16, kI32, {0x78, 0x56, 0x34, 0x12}, {0x34, 0x12}},
        {kI24, kI32, {0x78, 0x56, 0x34, 0x12}, {0x56, 0x34, 0x12}},
        {kI8, kI32, {0x78, 0x56, 0x34, 0x12}, {0x12 + 128}},
        {kI8, kI16, {0xFF, 0xFF}, {127}}, // -1 >> 8 = -1
        {kI8, kI16, {0x00, 0x80}, {0}},   // -32768
        {kI16, kI8, {0, 255}, {0x00, 0x80, 0x00, 0x7F}},
        {kI24, kI8, {0}, {0x00, 0x00, 0x80}},
        {kI32, kI8, {129}, {0, 0, 0, 0x01}},
        {kI24, kI16, {0x34, 0x12}, {0x00, 0x34, 0x12}},
        {kI32, kI16, {0x34, 0x12}, {0, 0, 0x34, 0x12}},
        {kI32, kI24, {0x56, 0x34, 0x12}, {0, 0x56, 0x34, 0x12}},
        {kI16, kI24, {0xFF, 0xFF, 0xFF}, {0xFF, 0xFF}}, // -1 >> 8 = -1
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from.bits << " to " << c.to.bits);
        EXPECT_EQ(Convert(c.to, c.from, c.src), c.dst);
    }
}

TEST(ConvertSamplesTest, FloatToFloat) {
    const std::vector<double> widened =
        Values<double>(Convert(kF64, kF32, Raw(std::vector<float>{0.1f, -2.0f})));
    // Widening keeps the rounding already present in 0.1f, so the result is not the double 0.1.
    // The -2.0 shows that values beyond full scale pass between float formats without clamping.
    EXPECT_EQ(widened[0], static_cast<double>(0.1f));
    EXPECT_EQ(widened[1], -2.0);
    const std::vector<float> rounded = Values<float>(Convert(kF32, kF64, Raw(std::vector<double>{0.1, 3.0})));
    EXPECT_EQ(rounded[0], 0.1f);
    EXPECT_EQ(rounded[1], 3.0f);
}

TEST(ConvertSamplesTest, EqualFormatsCopyBytes) {
    for (const Format f : kAll) {
        // Room for 3 frames of 2 channels, matching the last two arguments of the call below.
        Bytes src(BytesOf(f) * 6);
        for (size_t i = 0; i < src.size(); ++i)
            src[i] = static_cast<uint8_t>(i * 37 + 1);
        // Any bit pattern must survive, so the blocks are compared as bytes and not as sample
        // values.
        Bytes dst(src.size());
        ASSERT_TRUE(ConvertSamples(dst.data(), f.bits, f.isFloat, src.data(), f.bits, f.isFloat, 3, 2));
        EXPECT_EQ(dst, src) << f.bits;
    }
}

TEST(ConvertSamplesTest, FramesTimesChannelsSamplesAndNoMore) {
    const std::vector<int16_t> src = {100, -100, 200, -200, 300, -300};
    // Three frames of two channels make 6 samples, so the last 2 of the 8 are guards. 9 lies
    // outside the range a 16-bit source can produce.
    std::vector<float> dst(8, 9.0f);
    ASSERT_TRUE(ConvertSamples(dst.data(), 32, true, src.data(), 16, false, 3, 2));
    EXPECT_EQ(dst[5], -300.0f / 32768);
    EXPECT_EQ(dst[6], 9.0f);
    EXPECT_EQ(dst[7], 9.0f);
}

TEST(ConvertSamplesTest, UnsupportedFormatsWriteNothing) {
    // Width and kind are judged together: 16 and 8 bits are refused as float, and 64 bits as
    // integer, although each width is accepted with the other kind.
    const Format bad[] = {{12, false}, {20, false}, {16, true}, {8, true}, {0, false}, {64, false}};
    for (const Format b : bad) {
        // Each bad format is tried once as the destination and once as the source, since either
        // side alone must be enough to refuse.
        for (const Format good : {kI16, kF32}) {
            // 16 bytes hold the two requested samples even at 64 bits, the widest format tried.
            Bytes src(16, 1), dst(16, 0xAA);
            EXPECT_FALSE(
                ConvertSamples(dst.data(), b.bits, b.isFloat, src.data(), good.bits, good.isFloat, 2, 1));
            EXPECT_FALSE(
                ConvertSamples(dst.data(), good.bits, good.isFloat, src.data(), b.bits, b.isFloat, 2, 1));
            EXPECT_EQ(dst, Bytes(16, 0xAA));
        }
    }
}

// Every pair of formats round-trips mid-scale values closely (the long blocks run the same loops as short
// ones).
TEST(ConvertSamplesTest, EveryDirectionOnLongBlocks) {
    // The ramp stays within -0.99 and 0.99, so clamping at full scale plays no part in the error
    // measured below.
    std::vector<double> ramp(1000);
    for (size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = -0.99 + 1.98 * static_cast<double>(i) / static_cast<double>(ramp.size() - 1);
    for (const Format from : kAll) {
        const Bytes src = Convert(from, kF64, Raw(ramp));
        for (const Format to : kAll) {
            SCOPED_TRACE(testing::Message() << from.bits << (from.isFloat ? "f" : "i") << " to " << to.bits
                                            << (to.isFloat ? "f" : "i"));
            // The block goes from one format to the other and on to double, so the coarser of the
            // two decides the loss. The tolerance of 2/128 is two steps of the 8-bit format, the
            // coarsest here.
            const std::vector<double> back = Values<double>(Convert(kF64, to, Convert(to, from, src)));
            for (size_t i = 0; i < ramp.size(); i += 37)
                EXPECT_NEAR(back[i], ramp[i], 2.0 / 128) << i;
        }
    }
}

} // namespace
