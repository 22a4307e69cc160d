/*
 * Builds the two level conversion tables on first use and keeps them for the life of the program,
 * so the returned pointers stay valid.
 */
#include "dsp/log_domain.h"

#include "dsp/fixed_point.h"

#include <vector>

namespace aec {
namespace log_detail {

const int32_t* MagToLogTable() {
    static const std::vector<int32_t> table = [] {
        std::vector<int32_t> t(kMagTableSize, kLogFloor);
        // Starts at 1 because zero has no logarithm; entry 0 keeps kLogFloor.
        for (int32_t x = 1; x < kMagTableSize; ++x)
            t[static_cast<size_t>(x)] = ComputeMagToLog(x);
        return t;
    }();
    return table.data();
}

const int32_t* LogToMagTable() {
    static const std::vector<int32_t> table = [] {
        std::vector<int32_t> t(static_cast<size_t>(kLogMax - kLogMin));
        for (int32_t level = kLogMin; level < kLogMax; ++level)
            t[static_cast<size_t>(level - kLogMin)] = ComputeLogToMag(level);
        return t;
    }();
    return table.data();
}

int32_t ComputeMagToLogOutOfLine(int32_t x) {
    return ComputeMagToLog(x);
}

} // namespace log_detail

int32_t LogRatio(uint64_t num, uint64_t den) {
    // Subtracting logs avoids a division: 2 against 1 differs by 65536 in Q16, which becomes 602.
    return log_detail::Log2ToLevel(static_cast<int64_t>(Log2Q16(num)) - Log2Q16(den));
}

} // namespace aec
