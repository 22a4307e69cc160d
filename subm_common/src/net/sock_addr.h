#pragma once

#include "platform/socket_io.h"

class ErrInfo;

#include <cstdint>
#include <string>

namespace Network {

// An IPv4 address and port in the platform's 16-byte socket-address layout, with an explicit unset
// value (address 0.255.255.0, port 0). A plain value, copied freely between threads.
class SockAddr {
public:
    SockAddr();
    SockAddr(const std::wstring& host, int port);

    // Reads host as a dotted address when it holds only digits and dots (exactly four decimal parts of
    // 0-255, leading zeros allowed; anything else of digits and dots is refused), else resolves it as a
    // name (IPv4 only; may block for a lookup); then stores the port. Failures are logged and leave the
    // address unset; a port outside 0-65535 is refused the same way. True when set.
    bool Set(const wchar_t* host, int port);
    // "host:port"; the port is read as strtol does (no digits give 0). False without a colon.
    bool Set(const std::wstring& text);
    bool Set(const wchar_t* text);

    bool IsSet() const;
    void Unset();
    // The dotted address, then ":" and the port when the port is not 0.
    std::wstring ToString() const;

    uint16_t GetPort() const;
    void SetPort(uint16_t port);

    const os::Ipv4SockAddr& Raw() const { return _raw; }
    os::Ipv4SockAddr& Raw() { return _raw; }

    bool operator==(const SockAddr& other) const;

private:
    // The first IPv4 address of a name; a failure is put into err.
    bool _Resolve(const wchar_t* host, ErrInfo& err);

    os::Ipv4SockAddr _raw;
};

} // namespace Network
