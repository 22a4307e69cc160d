#pragma once

#include "platform/socket_io.h"

#include <string>

namespace os {

// Resolves a host name or dotted address to its first IPv4 address (port 0). Returns 0, the resolver's
// own code, or kNoIpv4Address when it answered without an address. May block for a name lookup.
constexpr int kNoIpv4Address = -1000;
int ResolveIpv4(const std::string& host, Ipv4SockAddr& address);

// The dotted-decimal text of the address, without the port.
std::wstring Ipv4AddressText(const Ipv4SockAddr& address);

} // namespace os
