#pragma once

#include "cmn/mutex.h"
#include "cmn/thread_annotations.h"
#include "net/sock_addr.h"
#include "platform/socket_poll.h"
#include "support/net_test_support.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <string>
#include <thread>
#include <vector>

namespace mediatest {

// What the reflector saw of one datagram.
struct SeenDatagram {
    size_t network = 0; // index of the address it came in on
    Network::SockAddr from;
    std::chrono::steady_clock::time_point at;
    uint16_t sequence = 0;
    uint32_t timestamp = 0;
    bool silent = true; // every payload byte is zero
};

// How many datagrams came from one sender.
struct SourceCount {
    Network::SockAddr from;
    size_t network = 0;
    uint64_t count = 0;
};

struct ReflectorOptions {
    std::chrono::microseconds delay{0}; // each datagram goes back this long after it came
    bool keepDatagrams = true;          // false: only counts (for long runs)
};

// A voice server's RTP endpoint for tests on loopback: one UDP socket per host, all on one port, that
// sends each datagram back from the socket it came in on, to its sender or to the return address set for
// that network (the client's receiving endpoint), after the fixed delay. Counts datagrams per sender and
// per network. Its thread runs from construction to destruction; any thread may call.
class RtpReflector {
public:
    // port 0: the system picks one for the first host and the others bind the same.
    explicit RtpReflector(std::vector<std::wstring> hosts, uint16_t port = 0, ReflectorOptions options = {});
    ~RtpReflector();
    RtpReflector(const RtpReflector&) = delete;
    RtpReflector& operator=(const RtpReflector&) = delete;

    // False when a socket could not be bound.
    bool IsOpen() const { return _open; }
    uint16_t Port() const { return _port; }
    Network::SockAddr Address(size_t network) const;
    size_t Networks() const { return _sockets.size(); }
    void SetReturnAddress(size_t network, const Network::SockAddr& to) EXCLUDES(_mutex);
    // false: datagrams are still counted but not sent back.
    void SetReflecting(bool reflecting) { _reflecting = reflecting; }

    uint64_t Count(size_t network) EXCLUDES(_mutex);
    uint64_t Reflected() const { return _reflected; }
    std::vector<SourceCount> Sources() EXCLUDES(_mutex);
    // The datagrams seen so far (with keepDatagrams).
    std::vector<SeenDatagram> Datagrams() EXCLUDES(_mutex);
    std::chrono::steady_clock::time_point LastArrival() EXCLUDES(_mutex);
    bool WaitCount(size_t network, uint64_t count, std::chrono::milliseconds deadline = nettest::kDeadline)
        EXCLUDES(_mutex);

private:
    struct Held {
        std::chrono::steady_clock::time_point due;
        size_t network;
        Network::SockAddr to;
        std::vector<uint8_t> bytes;
    };

    void _Run();
    void _Receive(size_t network);
    void _Record(size_t network, const Network::SockAddr& from, const std::vector<uint8_t>& bytes,
                 std::chrono::steady_clock::time_point at) EXCLUDES(_mutex);
    Network::SockAddr _ReturnAddress(size_t network, const Network::SockAddr& from) EXCLUDES(_mutex);
    void _SendDue(std::chrono::steady_clock::time_point now);
    int _WaitMs(std::chrono::steady_clock::time_point now) const;

    const ReflectorOptions _options;
    std::vector<nettest::RawSocket> _sockets;
    uint16_t _port = 0;
    bool _open = false;
    std::atomic<bool> _reflecting{true};
    std::atomic<bool> _stopping{false};
    std::atomic<uint64_t> _reflected{0};
    os::PollEvent _wake;
    std::deque<Held> _held; // the thread's own

    cmn::Mutex _mutex;
    std::condition_variable _changed;
    std::vector<Network::SockAddr> _returnTo GUARDED_BY(_mutex);
    std::vector<uint64_t> _counts GUARDED_BY(_mutex);
    std::vector<SourceCount> _sources GUARDED_BY(_mutex);
    std::vector<SeenDatagram> _seen GUARDED_BY(_mutex);
    std::chrono::steady_clock::time_point _lastArrival GUARDED_BY(_mutex);
    std::thread _thread;
};

} // namespace mediatest
