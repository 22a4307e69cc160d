#pragma once

#include <cstdint>
#include <string>

namespace os {

// A platform socket handle; kInvalidSocket while closed.
using SocketHandle = int;
constexpr SocketHandle kInvalidSocket = -1;

// The 16 bytes of an IPv4 socket address as the socket calls take it: family (host order), port and
// address (network order), eight zero bytes.
struct Ipv4SockAddr {
    alignas(4) uint8_t bytes[16];
};
static_assert(sizeof(Ipv4SockAddr) == 16);

constexpr uint16_t kAfInet = 2;
// The codes the socket layer tells apart; every other failure keeps its own errno value.
extern const int kErrWouldBlock;  // EAGAIN
extern const int kErrInProgress;  // EINPROGRESS
extern const int kErrMessageSize; // EMSGSIZE
extern const int kErrBadHandle;   // EBADF
extern const int kErrTimedOut;    // ETIMEDOUT

// The error code of the calling thread's last failed socket call.
int LastSocketError();

// New IPv4 sockets, blocking, closed on exec; kInvalidSocket on failure (LastSocketError says why).
SocketHandle CreateUdpSocket();
SocketHandle CreateTcpSocket();

// Each returns 0 or the error code.
int SetBroadcast(SocketHandle s, bool on);
int SetReuseAddress(SocketHandle s, bool on);
int SetNonBlocking(SocketHandle s);
int BindSocket(SocketHandle s, const Ipv4SockAddr& address);
// Listens with the largest backlog the system allows, or with backlog when it is not negative.
int ListenSocket(SocketHandle s, int backlog = -1);
// 0 when connected, kErrInProgress when a non-blocking connect goes on, else the error code.
int ConnectSocket(SocketHandle s, const Ipv4SockAddr& address);
// The pending error of the socket (SO_ERROR), cleared by the read; the read's own failure otherwise.
int GetPendingError(SocketHandle s);
int GetLocalAddress(SocketHandle s, Ipv4SockAddr& address);
// Shuts down both directions and closes; errors are of no interest there.
void ShutdownAndClose(SocketHandle s);
void CloseSocket(SocketHandle s);

// A non-blocking accept; kInvalidSocket on failure. The new socket is non-blocking too.
SocketHandle AcceptSocket(SocketHandle s, Ipv4SockAddr& peer);

// Byte counts, or -1 with the code in *error. Sending never raises SIGPIPE.
int64_t SendBytes(SocketHandle s, const void* data, uint64_t length, int* error);
int64_t ReceiveBytes(SocketHandle s, void* data, uint64_t length, int* error);
int64_t SendDatagram(SocketHandle s, const void* data, uint64_t length, const Ipv4SockAddr& to, int* error);
// One datagram; a datagram longer than length is a failure (kErrMessageSize) and is dropped.
int64_t ReceiveDatagram(SocketHandle s, void* data, uint64_t length, Ipv4SockAddr& from, int* error);

} // namespace os
