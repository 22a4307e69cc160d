/*
 * Turns a host name into the raw address bytes the socket calls take, and such bytes back into
 * dotted text.
 */
#include "platform/ipv4_resolve.h"

#include <arpa/inet.h>
#include <cstring>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace os {

int ResolveIpv4(const std::string& host, Ipv4SockAddr& address) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    addrinfo* results = nullptr;
    const int rc = getaddrinfo(host.c_str(), nullptr, &hints, &results);
    if (rc != 0)
        return rc;
    int result = kNoIpv4Address;
    for (const addrinfo* entry = results; entry; entry = entry->ai_next) {
        if (entry->ai_addr && entry->ai_addrlen == sizeof(sockaddr_in)) {
            // The caller's address is written only here, so it keeps its old content on failure.
            std::memcpy(address.bytes, entry->ai_addr, sizeof(address.bytes));
            result = 0;
            break;
        }
    }
    freeaddrinfo(results);
    return result;
}

std::wstring Ipv4AddressText(const Ipv4SockAddr& address) {
    in_addr raw;
    std::memcpy(&raw, address.bytes + 4, sizeof(raw));
    char text[INET_ADDRSTRLEN] = {};
    if (!inet_ntop(AF_INET, &raw, text, sizeof(text)))
        return {};
    return std::wstring(text, text + std::strlen(text));
}

} // namespace os
