/*
 * Keeps an IPv4 address and port as raw socket-address bytes and fills them from text: digits and
 * dots are parsed here, and other hosts go to the resolver. Both text forms end in the host and
 * port overload. Each attempt first resets the object to a marker address, so a failure leaves it
 * unset instead of keeping the old value.
 */
#include "net/sock_addr.h"

#include "error/err_info.h"
#include "platform/ipv4_resolve.h"
#include "text/format.h"
#include "text/utf8.h"

#include <cstring>
#include <cwchar>

namespace Network {
namespace {

constexpr uint8_t kUnsetAddress[4] = {0, 255, 255, 0};
constexpr int kMaxPort = 65535;
constexpr int kAddressParts = 4;
constexpr uint32_t kMaxAddressPart = 255;
constexpr size_t kAddressOffset = 4;

bool IsDigit(wchar_t c) {
    return c >= L'0' && c <= L'9';
}

// Digits and dots only: a numeric address, never a name.
bool IsNumericText(const wchar_t* text) {
    for (; *text; ++text) {
        if (!IsDigit(*text) && *text != L'.')
            return false;
    }
    return true;
}

// Exactly four decimal parts of 0-255 joined by dots; leading zeros are allowed and read as decimal.
bool ParseDottedDecimal(const wchar_t* text, uint8_t (&parts)[kAddressParts]) {
    for (int index = 0; index < kAddressParts; ++index) {
        // The dot is consumed only between parts, so "1.2.3" fails here when the fourth part is
        // due.
        if (index > 0 && *text++ != L'.')
            return false;
        if (!IsDigit(*text))
            return false;
        uint32_t value = 0;
        for (; IsDigit(*text); ++text) {
            value = value * 10 + static_cast<uint32_t>(*text - L'0');
            // Checked after each digit, so a long run of digits is refused before the value can
            // overflow; "010" is read as 10.
            if (value > kMaxAddressPart)
                return false;
        }
        parts[index] = static_cast<uint8_t>(value);
    }
    // Text left after the fourth part, as in "1.2.3.4.5", makes the parse fail.
    return *text == 0;
}

} // namespace

SockAddr::SockAddr() {
    Unset();
}

SockAddr::SockAddr(const std::wstring& host, int port) : SockAddr() {
    Set(host.c_str(), port);
}

void SockAddr::Unset() {
    std::memset(_raw.bytes, 0, sizeof(_raw.bytes));
    std::memcpy(_raw.bytes, &os::kAfInet, sizeof(os::kAfInet));
    std::memcpy(_raw.bytes + kAddressOffset, kUnsetAddress, sizeof(kUnsetAddress));
}

bool SockAddr::IsSet() const {
    // Only the address bytes count: setting a port alone leaves the object unset.
    return std::memcmp(_raw.bytes + kAddressOffset, kUnsetAddress, sizeof(kUnsetAddress)) != 0;
}

uint16_t SockAddr::GetPort() const {
    // The high byte comes first, whatever the machine's byte order: port 8080 is stored as 0x1F,
    // 0x90.
    return static_cast<uint16_t>((_raw.bytes[2] << 8) | _raw.bytes[3]);
}

void SockAddr::SetPort(uint16_t port) {
    _raw.bytes[2] = static_cast<uint8_t>(port >> 8);
    _raw.bytes[3] = static_cast<uint8_t>(port & 0xFF);
}

bool SockAddr::Set(const wchar_t* host, int port) {
    Unset();
    // A missing host fails without an error text, unlike the failures below.
    if (!host || !*host)
        return false;
    ErrInfo err = ERR_INFO("Network::SockAddr::Set");
    if (port < 0 || port > kMaxPort) {
        err.SetErrStr(Format(L"Port %d out of range for host '%ls'", port, host));
        return false;
    }
    if (IsNumericText(host)) {
        uint8_t parts[kAddressParts];
        if (!ParseDottedDecimal(host, parts)) {
            err.SetErrStr(Format(L"Not a dotted IPv4 address '%ls'", host));
            return false;
        }
        std::memcpy(_raw.bytes + kAddressOffset, parts, sizeof(parts));
    } else if (!_Resolve(host, err)) {
        return false;
    }
    // Comes after the address step because _Resolve replaces all the raw bytes, including the
    // port.
    SetPort(static_cast<uint16_t>(port));
    // Text that spells the marker address parses but still returns false.
    return IsSet();
}

bool SockAddr::_Resolve(const wchar_t* host, ErrInfo& err) {
    os::Ipv4SockAddr resolved;
    const int rc = os::ResolveIpv4(cmn::ToUtf8(host), resolved);
    // This result is not a system error code, so only a text is recorded.
    if (rc == os::kNoIpv4Address) {
        err.SetErrStr(Format(L"Can not resolve host name '%ls'", host));
        return false;
    }
    if (rc != 0) {
        err.SetSysError(rc, Format(L"Can not resolve host name '%ls'", host));
        return false;
    }
    _raw = resolved;
    return true;
}

bool SockAddr::Set(const std::wstring& text) {
    Unset();
    const size_t colon = text.find(L':');
    if (colon == std::wstring::npos)
        return false;
    const std::wstring host = text.substr(0, colon);
    const std::wstring portText = text.substr(colon + 1);
    const long port = std::wcstol(portText.c_str(), nullptr, 10);
    // A value beyond int is out of range as well; keep it out of range after the narrowing.
    const int clamped = port > kMaxPort ? kMaxPort + 1 : (port < 0 ? -1 : static_cast<int>(port));
    // Port text "70000" arrives here as 65536 and "-5" as -1, so both fail the range check.
    return Set(host.c_str(), clamped);
}

bool SockAddr::Set(const wchar_t* text) {
    if (!text) {
        Unset();
        return false;
    }
    return Set(std::wstring(text));
}

std::wstring SockAddr::ToString() const {
    std::wstring text = os::Ipv4AddressText(_raw);
    const uint16_t port = GetPort();
    // Port 0 is left out, so the text is then the address alone and has no colon for Set to split
    // at.
    if (port != 0)
        text += Format(L":%u", static_cast<uint32_t>(port));
    return text;
}

bool SockAddr::operator==(const SockAddr& other) const {
    // Compares all the raw bytes, so equal addresses with different ports are not equal.
    return std::memcmp(_raw.bytes, other._raw.bytes, sizeof(_raw.bytes)) == 0;
}

} // namespace Network
