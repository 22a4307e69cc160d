/*
 * Checks both build forms of DCHECK: with checks on, a false condition aborts with its text and
 * file name on stderr; with checks off, the condition is not evaluated.
 */
#include "cmn/dcheck.h"

#include <gtest/gtest.h>

namespace {

#if defined(BREVANT_DCHECK)

TEST(DcheckDeathTest, FalseConditionAbortsNamingIt) {
    const int depth = 0;
    EXPECT_DEATH(DCHECK(depth > 0), "DCHECK failed: depth > 0 at .*dcheck_test.cpp");
}

TEST(Dcheck, TrueConditionIsEvaluatedOnce) {
    int evaluations = 0;
    DCHECK(++evaluations == 1);
    EXPECT_EQ(evaluations, 1);
}

#else

TEST(Dcheck, ReleaseBuildDoesNotEvaluateTheCondition) {
    int evaluations = 0;
    DCHECK(++evaluations == 5);
    EXPECT_EQ(evaluations, 0);
}

#endif

} // namespace
