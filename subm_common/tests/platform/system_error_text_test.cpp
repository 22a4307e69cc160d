/*
 * Checks that a known error code gives printable text without control characters such as a line
 * end, and that unknown codes give an empty string.
 */
#include "platform/system_error_text.h"

#include <cerrno>
#include <gtest/gtest.h>

namespace {

TEST(SystemErrorText, KnownCodeHasMessageWithoutLineEnd) {
    const std::wstring text = os::GetSystemErrorText(EACCES);
    EXPECT_FALSE(text.empty());
    for (wchar_t c : text)
        EXPECT_GE(c, 32);
}

TEST(SystemErrorText, UnknownCodeHasNoMessage) {
    EXPECT_EQ(os::GetSystemErrorText(0x7FFFFFFF), L"");
    EXPECT_EQ(os::GetSystemErrorText(-1), L"");
}

} // namespace
