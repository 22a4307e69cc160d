/*
 * Wraps the POSIX calls for IPv4 sockets so that callers see plain result codes and a fixed
 * 16-byte address instead of errno and system types. Setup calls return 0 or the code, while calls
 * that yield a count or a handle return -1 on failure. A typical path is create, set options, bind
 * or connect, then transfer, and close at the end. Nothing is kept between calls; the caller owns
 * each handle.
 */
#include "platform/socket_io.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace os {

// The pointer casts below rely on both types having the same size, and callers fill in the family
// from kAfInet.
static_assert(sizeof(sockaddr_in) == sizeof(Ipv4SockAddr));
static_assert(AF_INET == kAfInet);

const int kErrWouldBlock = EAGAIN;
const int kErrInProgress = EINPROGRESS;
const int kErrMessageSize = EMSGSIZE;
const int kErrBadHandle = EBADF;
const int kErrTimedOut = ETIMEDOUT;

namespace {

const sockaddr* AsSockaddr(const Ipv4SockAddr& address) {
    return reinterpret_cast<const sockaddr*>(address.bytes);
}

sockaddr* AsSockaddr(Ipv4SockAddr& address) {
    return reinterpret_cast<sockaddr*>(address.bytes);
}

// errno is meaningful only after a failure, so it is read just then, before another call can
// change it.
int ResultOf(int rc) {
    return rc == 0 ? 0 : errno;
}

// POSIX lets the two codes differ; folding them into one lets callers compare with kErrWouldBlock
// alone.
int WouldBlockAsOne(int code) {
    return code == EWOULDBLOCK ? EAGAIN : code;
}

int SetFlag(SocketHandle s, int level, int option, bool on) {
    const int value = on ? 1 : 0;
    return ResultOf(setsockopt(s, level, option, &value, sizeof(value)));
}

} // namespace

int LastSocketError() {
    return WouldBlockAsOne(errno);
}

SocketHandle CreateUdpSocket() {
    return socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
}

SocketHandle CreateTcpSocket() {
    return socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
}

int SetBroadcast(SocketHandle s, bool on) {
    return SetFlag(s, SOL_SOCKET, SO_BROADCAST, on);
}

int SetReuseAddress(SocketHandle s, bool on) {
    return SetFlag(s, SOL_SOCKET, SO_REUSEADDR, on);
}

int SetNonBlocking(SocketHandle s) {
    const int flags = fcntl(s, F_GETFL);
    if (flags < 0)
        return errno;
    // F_SETFL replaces the whole set of status flags, so the current ones are read first and kept.
    return (flags & O_NONBLOCK) ? 0 : ResultOf(fcntl(s, F_SETFL, flags | O_NONBLOCK));
}

int BindSocket(SocketHandle s, const Ipv4SockAddr& address) {
    return ResultOf(bind(s, AsSockaddr(address), sizeof(sockaddr_in)));
}

int ListenSocket(SocketHandle s, int backlog) {
    return ResultOf(listen(s, backlog < 0 ? SOMAXCONN : backlog));
}

int ConnectSocket(SocketHandle s, const Ipv4SockAddr& address) {
    if (connect(s, AsSockaddr(address), sizeof(sockaddr_in)) == 0)
        return 0;
    // EINPROGRESS passes through unchanged; once the socket turns writable, GetPendingError tells
    // how the connect ended.
    return WouldBlockAsOne(errno);
}

int GetPendingError(SocketHandle s) {
    int value = 0;
    socklen_t size = sizeof(value);
    if (getsockopt(s, SOL_SOCKET, SO_ERROR, &value, &size) != 0)
        return errno;
    return value;
}

int GetLocalAddress(SocketHandle s, Ipv4SockAddr& address) {
    std::memset(address.bytes, 0, sizeof(address.bytes));
    socklen_t size = sizeof(sockaddr_in);
    return ResultOf(getsockname(s, AsSockaddr(address), &size));
}

void ShutdownAndClose(SocketHandle s) {
    // Shutdown acts on the connection itself, even if another descriptor still refers to it; close
    // alone would only release this one.
    shutdown(s, SHUT_RDWR);
    close(s);
}

void CloseSocket(SocketHandle s) {
    close(s);
}

SocketHandle AcceptSocket(SocketHandle s, Ipv4SockAddr& peer) {
    std::memset(peer.bytes, 0, sizeof(peer.bytes));
    socklen_t size = sizeof(sockaddr_in);
    // Linux does not hand the listener's non-blocking mode on to the new socket, and setting
    // close-on-exec in the same call leaves no gap for a concurrent fork and exec.
    return accept4(s, AsSockaddr(peer), &size, SOCK_NONBLOCK | SOCK_CLOEXEC);
}

int64_t SendBytes(SocketHandle s, const void* data, uint64_t length, int* error) {
    // The count may be smaller than length, and the caller must send the rest. *error is written
    // only on failure.
    const ssize_t n = send(s, data, length, MSG_NOSIGNAL);
    if (n < 0)
        *error = WouldBlockAsOne(errno);
    return n;
}

int64_t ReceiveBytes(SocketHandle s, void* data, uint64_t length, int* error) {
    // On a stream, 0 means the peer has ended its side, not an error.
    const ssize_t n = recv(s, data, length, 0);
    if (n < 0)
        *error = WouldBlockAsOne(errno);
    return n;
}

int64_t SendDatagram(SocketHandle s, const void* data, uint64_t length, const Ipv4SockAddr& to, int* error) {
    const ssize_t n = sendto(s, data, length, MSG_NOSIGNAL, AsSockaddr(to), sizeof(sockaddr_in));
    if (n < 0)
        *error = WouldBlockAsOne(errno);
    return n;
}

int64_t ReceiveDatagram(SocketHandle s, void* data, uint64_t length, Ipv4SockAddr& from, int* error) {
    std::memset(from.bytes, 0, sizeof(from.bytes));
    iovec part{data, length};
    msghdr message{};
    message.msg_name = from.bytes;
    message.msg_namelen = sizeof(sockaddr_in);
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    // recvmsg is used because its msg_flags tell whether the datagram was cut to fit the buffer.
    // An empty datagram returns 0 and counts as a success.
    const ssize_t n = recvmsg(s, &message, 0);
    if (n < 0) {
        *error = WouldBlockAsOne(errno);
        return -1;
    }
    if (message.msg_flags & MSG_TRUNC) {
        *error = EMSGSIZE;
        return -1;
    }
    return n;
}

} // namespace os
