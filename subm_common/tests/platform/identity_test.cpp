/*
 * Compares the computer and user names with what the system calls report, and checks how the two
 * are joined.
 */
#include "platform/identity.h"

#include "text/utf8.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

namespace {

TEST(Identity, NamesMatchTheSystem) {
    char host[256] = {};
    // The last byte is held back as a terminator, since a truncated host name may arrive without
    // one.
    ASSERT_EQ(gethostname(host, sizeof host - 1), 0);
    EXPECT_EQ(os::GetComputerName(), cmn::FromUtf8(host));
    const passwd* pw = getpwuid(geteuid());
    ASSERT_NE(pw, nullptr);
    EXPECT_EQ(os::GetUserName(), cmn::FromUtf8(pw->pw_name));
}

TEST(Identity, UserAtHostJoinsWithoutNul) {
    const std::wstring joined = os::GetUserAtHost();
    EXPECT_EQ(joined, os::GetUserName() + L"@" + os::GetComputerName());
    EXPECT_EQ(joined.find(L'\0'), std::wstring::npos);
}

} // namespace
