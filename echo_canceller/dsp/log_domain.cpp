#include "dsp/log_domain.h"

#include "dsp/fixed_point.h"

namespace aec {

int32_t LogRatio(uint64_t num, uint64_t den) {
    return log_detail::Log2ToLevel(static_cast<int64_t>(Log2Q16(num)) - Log2Q16(den));
}

} // namespace aec
