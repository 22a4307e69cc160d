#include "net/sock_addr.h"

#include "support/log_capture.h"

#include <gtest/gtest.h>
#include <ostream>
#include <string>

namespace {

using Network::SockAddr;

TEST(SockAddrTest, DefaultIsUnsetAndShowsItsMarker) {
    SockAddr address;
    EXPECT_FALSE(address.IsSet());
    EXPECT_EQ(address.ToString(), L"0.255.255.0");
    EXPECT_EQ(address.GetPort(), 0);
}

TEST(SockAddrTest, LayoutIsThePlatformSocketAddress) {
    SockAddr address(L"192.168.1.10", 15351);
    const uint8_t* b = address.Raw().bytes;
    EXPECT_EQ(sizeof(address), 16u);
    // The port is stored high byte first: 15351 is 59 * 256 + 247, so the bytes are 59 and 247.
    EXPECT_EQ(b[2], 15351 >> 8);
    EXPECT_EQ(b[3], 15351 & 0xFF);
    EXPECT_EQ(b[4], 192);
    EXPECT_EQ(b[7], 10);
    // The last eight bytes are the padding of the platform's structure and must be zero.
    for (int i = 8; i < 16; ++i)
        EXPECT_EQ(b[i], 0);
}

struct HostPortCase {
    const wchar_t* host;
    int port;
    bool set;
    const wchar_t* text;
    const wchar_t* logged; // a failure line holding this, or null for none
};

// The test framework uses this to show a failing case. The null host needs its own branch because
// wcslen must not be given null; narrowing character by character is enough for these ASCII texts.
void PrintTo(const HostPortCase& c, std::ostream* os) {
    *os << "host=" << (c.host ? std::string(c.host, c.host + wcslen(c.host)) : "null") << " port=" << c.port;
}

class SockAddrHostPortTest : public testing::TestWithParam<HostPortCase> {};

TEST_P(SockAddrHostPortTest, SetsOrStaysUnset) {
    const HostPortCase& c = GetParam();
    test::LogCapture capture;
    SockAddr address;
    EXPECT_EQ(address.Set(c.host, c.port), c.set);
    EXPECT_EQ(address.IsSet(), c.set);
    EXPECT_EQ(address.ToString(), c.text);
    if (c.logged)
        EXPECT_EQ(capture.Count(c.logged), 1u);
    else
        EXPECT_EQ(capture.Count(L"Network::SockAddr::Set"), 0u);
}

// Port 0 is valid and is left out of the printed text. The marker address itself is read and keeps
// port 5, yet counts as unset. An empty or null host fails silently, while a bad port or an
// unknown name is logged. The valid ports end at 65535, so 65536 and -1 stand just outside.
INSTANTIATE_TEST_SUITE_P(
    Table, SockAddrHostPortTest,
    testing::Values(HostPortCase{L"127.0.0.1", 15351, true, L"127.0.0.1:15351", nullptr},
                    HostPortCase{L"127.0.0.1", 0, true, L"127.0.0.1", nullptr},
                    HostPortCase{L"10.0.0.5", 65535, true, L"10.0.0.5:65535", nullptr},
                    HostPortCase{L"localhost", 80, true, L"127.0.0.1:80", nullptr},
                    HostPortCase{L"0.255.255.0", 5, false, L"0.255.255.0:5", nullptr},
                    HostPortCase{L"", 5, false, L"0.255.255.0", nullptr},
                    HostPortCase{nullptr, 5, false, L"0.255.255.0", nullptr},
                    HostPortCase{L"127.0.0.1", 65536, false, L"0.255.255.0", L"Port 65536 out of range"},
                    HostPortCase{L"127.0.0.1", -1, false, L"0.255.255.0", L"Port -1 out of range"},
                    HostPortCase{L"no-such-host.invalid", 80, false, L"0.255.255.0",
                                 L"Can not resolve host name 'no-such-host.invalid'"}));

// Texts of digits and dots are read as four decimal parts here; the resolver never sees them.
INSTANTIATE_TEST_SUITE_P(
    NumericTexts, SockAddrHostPortTest,
    testing::Values(
        HostPortCase{L"010.0.0.1", 80, true, L"10.0.0.1:80", nullptr},
        HostPortCase{L"192.168.1.08", 80, true, L"192.168.1.8:80", nullptr},
        HostPortCase{L"000127.000.000.001", 1, true, L"127.0.0.1:1", nullptr},
        HostPortCase{L"255.255.255.255", 1, true, L"255.255.255.255:1", nullptr},
        HostPortCase{L"10.1", 80, false, L"0.255.255.0", L"Not a dotted IPv4 address '10.1'"},
        HostPortCase{L"10.0.", 80, false, L"0.255.255.0", L"Not a dotted IPv4 address '10.0.'"},
        HostPortCase{L"167772161", 80, false, L"0.255.255.0", L"Not a dotted IPv4 address '167772161'"},
        HostPortCase{L"1.2.3.4.5", 80, false, L"0.255.255.0", L"Not a dotted IPv4 address '1.2.3.4.5'"},
        HostPortCase{L"10.0.0.256", 80, false, L"0.255.255.0", L"Not a dotted IPv4 address '10.0.0.256'"},
        HostPortCase{L"10.0.0.99999999999", 80, false, L"0.255.255.0",
                     L"Not a dotted IPv4 address '10.0.0.99999999999'"},
        HostPortCase{L"10..0.1", 80, false, L"0.255.255.0", L"Not a dotted IPv4 address '10..0.1'"},
        HostPortCase{L".10.0.0", 80, false, L"0.255.255.0", L"Not a dotted IPv4 address '.10.0.0'"},
        HostPortCase{L"...", 80, false, L"0.255.255.0", L"Not a dotted IPv4 address '...'"}));

// Here shown and port describe the address after the call, also when Set fails.
struct TextCase {
    const wchar_t* text;
    bool set;
    const wchar_t* shown;
    uint16_t port;
    const wchar_t* logged;
};

void PrintTo(const TextCase& c, std::ostream* os) {
    *os << std::string(c.text, c.text + wcslen(c.text));
}

class SockAddrTextTest : public testing::TestWithParam<TextCase> {};

TEST_P(SockAddrTextTest, SplitsHostAndPort) {
    const TextCase& c = GetParam();
    test::LogCapture capture;
    SockAddr address(L"127.0.0.1", 9);
    EXPECT_EQ(address.Set(std::wstring(c.text)), c.set);
    EXPECT_EQ(address.ToString(), c.shown);
    EXPECT_EQ(address.GetPort(), c.port);
    if (c.logged)
        EXPECT_EQ(capture.Count(c.logged), 1u);
    else
        EXPECT_EQ(capture.Count(L"Network::SockAddr::Set"), 0u);
}

// A missing colon or an empty host fails silently. The port is read as a leading number: " +42x"
// gives 42, and "abc" gives 0, which still succeeds. Digits too many for an integer are reported
// as out of range instead of wrapping into a valid port.
INSTANTIATE_TEST_SUITE_P(
    Table, SockAddrTextTest,
    testing::Values(TextCase{L"10.0.0.5:6799", true, L"10.0.0.5:6799", 6799, nullptr},
                    TextCase{L"010.0.0.5:6799", true, L"10.0.0.5:6799", 6799, nullptr},
                    TextCase{L"10.0.0.5", false, L"0.255.255.0", 0, nullptr},
                    TextCase{L":6799", false, L"0.255.255.0", 0, nullptr},
                    TextCase{L"10.0.0.5:abc", true, L"10.0.0.5", 0, nullptr},
                    TextCase{L"10.0.0.5: +42x", true, L"10.0.0.5:42", 42, nullptr},
                    TextCase{L"10.0.0.5:70000", false, L"0.255.255.0", 0, L"out of range"},
                    TextCase{L"10.0.0.5:-5", false, L"0.255.255.0", 0, L"out of range"},
                    TextCase{L"10.0.0.5:99999999999999999999", false, L"0.255.255.0", 0, L"out of range"}));

// Null counts as a failed Set as well: it clears the earlier address instead of leaving it in
// place.
TEST(SockAddrTest, NullTextIsUnset) {
    SockAddr address(L"127.0.0.1", 1);
    EXPECT_FALSE(address.Set(static_cast<const wchar_t*>(nullptr)));
    EXPECT_FALSE(address.IsSet());
}

} // namespace
