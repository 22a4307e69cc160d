#include "os/temp_folder.h"

#include <cstdlib>
#include <gtest/gtest.h>

namespace {

// Each test runs in its own process, so changing the environment here touches no other test.
TEST(TempFolder, UsesTmpdirWithTrailingSlash) {
    ASSERT_EQ(setenv("TMPDIR", "/var/tmp/брев", 1), 0);
    EXPECT_EQ(fs::GetTempFolder(), L"/var/tmp/брев/");
    ASSERT_EQ(setenv("TMPDIR", "/scratch/", 1), 0);
    EXPECT_EQ(fs::GetTempFolder(), L"/scratch/");
}

TEST(TempFolder, FallsBackToTmp) {
    ASSERT_EQ(unsetenv("TMPDIR"), 0);
    EXPECT_EQ(fs::GetTempFolder(), L"/tmp/");
    ASSERT_EQ(setenv("TMPDIR", "", 1), 0);
    EXPECT_EQ(fs::GetTempFolder(), L"/tmp/");
    ASSERT_EQ(setenv("TMPDIR", "/bad\xff", 1), 0);
    EXPECT_EQ(fs::GetTempFolder(), L"/tmp/");
}

} // namespace
