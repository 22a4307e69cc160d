/*
 * Reports a failed check and flushes it before abort, which need not flush streams.
 */
#include "cmn/dcheck.h"

#include <cstdio>
#include <cstdlib>

namespace cmn {

void DcheckFailed(const char* condition, const char* file, int line) {
    std::fprintf(stderr, "DCHECK failed: %s at %s:%d\n", condition, file, line);
    std::fflush(stderr);
    std::abort();
}

} // namespace cmn
