#pragma once

#include "error/err_info.h"
#include "net/i_tcp_sock.h"
#include "net/i_udp_sock.h"
#include "net/sock_addr.h"
#include "platform/socket_io.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace nettest {

using namespace std::chrono_literals;
constexpr std::chrono::milliseconds kDeadline = 20s;

// Waits until pred holds, looking again every millisecond; false after the deadline.
bool WaitUntil(const std::function<bool()>& pred, std::chrono::milliseconds deadline = kDeadline);

// 127.0.0.1 with the given port (0: the system picks one at bind).
Network::SockAddr Loopback(int port = 0, const wchar_t* host = L"127.0.0.1");
// The local address a socket of the layer is bound to.
Network::SockAddr LocalAddrOf(Network::IUdpSock* socket);
Network::SockAddr LocalAddrOf(Network::ITcpSock* socket);

// A plain platform socket for the far end of a test, closed by the destructor.
class RawSocket {
public:
    static RawSocket Udp(const Network::SockAddr& bindTo);
    static RawSocket TcpListener(const Network::SockAddr& bindTo, bool listen = true);
    static RawSocket TcpConnect(const Network::SockAddr& to);
    // A listener whose accept queue filler fills, so that the system drops every further connect
    // request unanswered (the connect hangs); invalid when it cannot be made.
    static RawSocket FullTcpListener(const Network::SockAddr& bindTo, RawSocket& filler);

    RawSocket() = default;
    explicit RawSocket(os::SocketHandle handle) : _handle(handle) {}
    RawSocket(RawSocket&& other) noexcept : _handle(other.Release()) {}
    RawSocket& operator=(RawSocket&& other) noexcept;
    ~RawSocket();

    os::SocketHandle Handle() const { return _handle; }
    os::SocketHandle Release();
    void Close();
    Network::SockAddr LocalAddr() const;

    // Waits for a connection; an invalid socket after the deadline.
    RawSocket Accept(std::chrono::milliseconds deadline = kDeadline);
    bool SendTo(const std::vector<uint8_t>& bytes, const Network::SockAddr& to);
    // Writes everything, waiting while the socket would block; false on an error or after the deadline.
    bool SendAll(const std::vector<uint8_t>& bytes, std::chrono::milliseconds deadline = kDeadline);
    // Reads until count bytes came, the peer ended (ended set) or the deadline passed.
    std::vector<uint8_t> Receive(size_t count, bool* ended = nullptr,
                                 std::chrono::milliseconds deadline = kDeadline);
    // Reads until the peer ends the stream or resets it; false after the deadline.
    bool WaitForEnd(std::chrono::milliseconds deadline = kDeadline);
    // Waits for one datagram; empty after the deadline.
    std::vector<uint8_t> ReceiveFrom(Network::SockAddr* from = nullptr,
                                     std::chrono::milliseconds deadline = kDeadline);

private:
    bool _WaitReady(uint32_t wanted, std::chrono::milliseconds deadline);
    os::SocketHandle _handle = os::kInvalidSocket;
};

// Bytes 0, 1, 2, ... modulo 251 from offset on, so that order and loss show.
std::vector<uint8_t> Pattern(size_t size, size_t offset = 0);

// Records what a UDP socket delivers; optional hooks run inside the callbacks.
class UdpRecorder final : public Network::IUdpReceiver {
public:
    struct Datagram {
        std::vector<uint8_t> bytes;
        Network::SockAddr from;
    };
    void OnReceive(Network::IUdpSock* socket, std::shared_ptr<Network::Packet> datagram,
                   Network::SockAddr from) override;
    void OnError(Network::IUdpSock* socket, ErrInfo err) override;

    bool WaitDatagrams(size_t count, std::chrono::milliseconds deadline = kDeadline);
    bool WaitErrors(size_t count, std::chrono::milliseconds deadline = kDeadline);
    std::vector<Datagram> Datagrams();
    std::vector<std::wstring> Errors(); // ErrStr of each failure
    std::vector<int32_t> ErrorCodes();

    std::function<void(Network::IUdpSock*, const Datagram&)> onReceive;

private:
    std::mutex _mutex;
    std::condition_variable _cv;
    std::vector<Datagram> _datagrams;
    std::vector<std::wstring> _errors;
    std::vector<int32_t> _codes;
};

// Records a TCP socket's notices in order ("connect", "data", "error: text", "close: text") and its bytes.
class TcpRecorder final : public Network::ITcpSockManager {
public:
    void OnConnect(Network::ITcpSock* socket) override;
    bool OnDataReceived(Network::ITcpSock* socket, std::shared_ptr<Network::Packet> chunk) override;
    void OnError(Network::ITcpSock* socket, ErrInfo err) override;
    void OnClose(Network::ITcpSock* socket, ErrInfo err) override;

    bool WaitBytes(size_t count, std::chrono::milliseconds deadline = kDeadline);
    // Waits until some notice starts with prefix.
    bool WaitNotice(const std::wstring& prefix, std::chrono::milliseconds deadline = kDeadline);
    std::vector<uint8_t> Bytes();
    size_t ByteCount();
    std::vector<std::wstring> Notices();
    std::vector<int32_t> ErrorCodes();

    std::function<void(Network::ITcpSock*, const std::shared_ptr<Network::Packet>&)> onData;
    std::function<void(Network::ITcpSock*)> onConnect;
    bool keepBytes = true; // false: only count them

private:
    void _Add(const std::wstring& notice);

    std::mutex _mutex;
    std::condition_variable _cv;
    std::vector<uint8_t> _bytes;
    size_t _byteCount = 0;
    std::vector<std::wstring> _notices;
    std::vector<int32_t> _codes;
};

} // namespace nettest
