/*
 * Converts samples between six formats through a table with one loop per source and destination
 * pair. FormatIndex turns width and kind into a table index, and ConvertBlock joins the source's
 * Get to the destination's Put. Get returns either a left-aligned int32_t or a double, and that
 * type selects the Put overload, so integer to integer conversion never passes through floating
 * point.
 */
#include "media/convert_samples.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>

namespace Media {
namespace {

// An integer sample is carried between formats left-aligned in 32 bits, so that narrowing drops the
// low bits and widening fills them with zeros; a float sample is carried as a double.
constexpr double kAlignedScale = 2147483648.0;

// Float to an integer of the given full scale: clamped in double first, so that neither NaN nor a value
// beyond the range reaches the conversion.
int32_t FloatToInt(double x, double scale) {
    if (std::isnan(x))
        return 0;
    const double v = x * scale;
    // The top is one step below full scale: at scale 128, x = 1.0 gives 128 and is cut to 127,
    // while -1.0 gives -128, which fits.
    if (v >= scale - 1.0)
        return static_cast<int32_t>(scale - 1.0);
    if (v <= -scale)
        return static_cast<int32_t>(-scale);
    return static_cast<int32_t>(v);
}

struct Int8 {
    static constexpr size_t kBytes = 1;
    static constexpr double kScale = 128.0;
    static constexpr uint32_t kOffset = 0x80;
    // Flipping the top bit turns the unsigned byte into two's complement: 0x80 becomes 0, 0xFF
    // becomes 0x7F000000 and 0x00 becomes the most negative value. kOffset is unsigned, so the
    // shift into the sign bit is well defined.
    static int32_t Get(const uint8_t* p) { return static_cast<int32_t>((p[0] ^ kOffset) << 24); }
    // The shift keeps the sign and the cast keeps the low byte, so -1 gives 0xFF, which is stored
    // as 0x7F, one step below the zero level of 0x80.
    static void Put(uint8_t* p, int32_t aligned) { p[0] = static_cast<uint8_t>((aligned >> 24) ^ kOffset); }
    static void Put(uint8_t* p, double x) { p[0] = static_cast<uint8_t>(FloatToInt(x, kScale) ^ kOffset); }
};

struct Int16 {
    static constexpr size_t kBytes = 2;
    static constexpr double kScale = 32768.0;
    static int32_t Get(const uint8_t* p) {
        // Bytes 0x34 0x12 become 0x12340000. Widening each byte to uint32_t first keeps the shift
        // into the sign bit unsigned.
        return static_cast<int32_t>((uint32_t{p[0]} << 16) | (uint32_t{p[1]} << 24));
    }
    // Expects a value already reduced to 16 bits; higher bits are cut off without clamping.
    static void Store(uint8_t* p, int32_t s) {
        p[0] = static_cast<uint8_t>(s);
        p[1] = static_cast<uint8_t>(s >> 8);
    }
    static void Put(uint8_t* p, int32_t aligned) { Store(p, aligned >> 16); }
    static void Put(uint8_t* p, double x) { Store(p, FloatToInt(x, kScale)); }
};

struct Int24 {
    static constexpr size_t kBytes = 3;
    static constexpr double kScale = 8388608.0;
    static int32_t Get(const uint8_t* p) {
        // The third byte lands on top, so its high bit becomes the sign without a separate
        // extension: FF FF FF gives -256, which Put shifts back to -1.
        return static_cast<int32_t>((uint32_t{p[0]} << 8) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 24));
    }
    static void Store(uint8_t* p, int32_t s) {
        p[0] = static_cast<uint8_t>(s);
        p[1] = static_cast<uint8_t>(s >> 8);
        p[2] = static_cast<uint8_t>(s >> 16);
    }
    static void Put(uint8_t* p, int32_t aligned) { Store(p, aligned >> 8); }
    static void Put(uint8_t* p, double x) { Store(p, FloatToInt(x, kScale)); }
};

struct Int32 {
    static constexpr size_t kBytes = 4;
    static constexpr double kScale = kAlignedScale;
    static int32_t Get(const uint8_t* p) {
        int32_t s;
        // Copied bytewise because p need not be aligned for an int32_t.
        std::memcpy(&s, p, sizeof s);
        return s;
    }
    static void Put(uint8_t* p, int32_t aligned) { std::memcpy(p, &aligned, sizeof aligned); }
    // FloatToInt returns an int32_t, so this calls the overload above and not itself; at 32 bits
    // the value is already aligned.
    static void Put(uint8_t* p, double x) { Put(p, FloatToInt(x, kScale)); }
};

// Integers arrive as fractions of 2^31, so 0x40000000 becomes 0.5 whatever the width of the
// source. Values beyond ±1 are not clamped between float formats.
template <typename T> struct Float {
    static constexpr size_t kBytes = sizeof(T);
    static double Get(const uint8_t* p) {
        T v;
        std::memcpy(&v, p, sizeof v);
        return v;
    }
    static void Put(uint8_t* p, double x) {
        const auto v = static_cast<T>(x);
        std::memcpy(p, &v, sizeof v);
    }
    // Exact in double; rounded once when T is float.
    static void Put(uint8_t* p, int32_t aligned) { Put(p, aligned / kAlignedScale); }
};

using Float32 = Float<float>;
using Float64 = Float<double>;

template <typename Src, typename Dst> void ConvertBlock(uint8_t* dst, const uint8_t* src, size_t count) {
    for (size_t i = 0; i < count; ++i)
        Dst::Put(dst + i * Dst::kBytes, Src::Get(src + i * Src::kBytes));
}

using BlockFn = void (*)(uint8_t*, const uint8_t*, size_t);
constexpr size_t kFormatCount = 6;

// One row of the table. Its order must match FormatIndex and kSampleBytes, or samples would be
// read or written with the wrong width.
template <typename Src> constexpr std::array<BlockFn, kFormatCount> FromFormat() {
    return {&ConvertBlock<Src, Int8>,  &ConvertBlock<Src, Int16>,   &ConvertBlock<Src, Int24>,
            &ConvertBlock<Src, Int32>, &ConvertBlock<Src, Float32>, &ConvertBlock<Src, Float64>};
}

// [source][destination], in the order of FormatIndex.
constexpr std::array<std::array<BlockFn, kFormatCount>, kFormatCount> kBlocks = {
    FromFormat<Int8>(),  FromFormat<Int16>(),   FromFormat<Int24>(),
    FromFormat<Int32>(), FromFormat<Float32>(), FromFormat<Float64>()};
constexpr std::array<size_t, kFormatCount> kSampleBytes = {1, 2, 3, 4, 4, 8};

std::optional<size_t> FormatIndex(int bits, bool isFloat) {
    if (isFloat) {
        if (bits == 32)
            return 4;
        if (bits == 64)
            return 5;
        return std::nullopt;
    }
    switch (bits) {
    case 8:
        return 0;
    case 16:
        return 1;
    case 24:
        return 2;
    case 32:
        return 3;
    default:
        return std::nullopt;
    }
}

} // namespace

bool ConvertSamples(void* dst, int dstBits, bool dstFloat, const void* src, int srcBits, bool srcFloat,
                    size_t frames, int channels) {
    const std::optional<size_t> to = FormatIndex(dstBits, dstFloat);
    const std::optional<size_t> from = FormatIndex(srcBits, srcFloat);
    if (!to || !from)
        return false;
    // Zero or negative channels convert nothing yet still return true, because only the formats
    // decide the result.
    const size_t count = channels > 0 ? frames * static_cast<size_t>(channels) : 0;
    // Equal formats are copied as bytes, so float samples keep NaN and values beyond full scale.
    if (*to == *from)
        std::memcpy(dst, src, count * kSampleBytes[*from]);
    else
        kBlocks[*from][*to](static_cast<uint8_t*>(dst), static_cast<const uint8_t*>(src), count);
    return true;
}

} // namespace Media
