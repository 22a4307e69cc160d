/*
 * Echoes UDP datagrams from a single thread, with one socket per host on a shared port. The thread
 * waits for input or the next due time, reads each ready socket until it is empty, records and
 * queues what came, then sends back what is due. Counts, sources and return addresses are shared
 * with callers under _mutex, while the queue of held datagrams belongs to the thread and needs no
 * lock.
 */
#include "support/rtp_reflector.h"

#include "rtp/rtp_payload_type.h"

#include <algorithm>

namespace mediatest {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kBindTries = 20;
constexpr int kIdleWaitMs = 1000; // the wake event ends the wait at once
constexpr size_t kSequenceAt = 2;
constexpr size_t kTimestampAt = 4;

// The caller must make sure that at + count lies within bytes. The bytes 1 and 2 give 258.
uint32_t BigEndian(const std::vector<uint8_t>& bytes, size_t at, size_t count) {
    uint32_t value = 0;
    for (size_t i = 0; i < count; ++i)
        value = value << 8 | bytes[at + i];
    return value;
}

bool IsSilent(const std::vector<uint8_t>& bytes) {
    // The min keeps the start in range for a datagram shorter than the header; with no payload the
    // result is true.
    return std::all_of(bytes.begin() + std::min<size_t>(bytes.size(), Network::kRtpHeaderSize), bytes.end(),
                       [](uint8_t b) { return b == 0; });
}

// One socket per host on one port; empty when some host could not bind it.
std::vector<nettest::RawSocket> BindAll(const std::vector<std::wstring>& hosts, uint16_t port) {
    std::vector<nettest::RawSocket> sockets;
    for (const std::wstring& host : hosts) {
        nettest::RawSocket socket = nettest::RawSocket::Udp(nettest::Loopback(port, host.c_str()));
        if (socket.Handle() == os::kInvalidSocket)
            return {};
        // With port 0 the first socket's port is taken over here, so the remaining hosts are bound
        // to the same one.
        port = socket.LocalAddr().GetPort();
        sockets.push_back(std::move(socket));
    }
    return sockets;
}

} // namespace

RtpReflector::RtpReflector(std::vector<std::wstring> hosts, uint16_t port, ReflectorOptions options)
    : _options(options) {
    // A port the system picked for the first host may be in use on another, so the whole set is
    // tried again with a new pick.
    for (int attempt = 0; attempt < kBindTries && _sockets.empty(); ++attempt) {
        _sockets = BindAll(hosts, port);
        if (port != 0)
            break; // a given port is not tried again
    }
    _open = !_sockets.empty() && _wake.IsValid();
    if (!_sockets.empty())
        _port = _sockets[0].LocalAddr().GetPort();
    {
        cmn::LockGuard lock(_mutex);
        // Sized before the thread starts and not resized later, so the thread can index both by
        // network without a check.
        _returnTo.resize(_sockets.size());
        _counts.assign(_sockets.size(), 0);
    }
    if (_open)
        _thread = std::thread(&RtpReflector::_Run, this);
}

RtpReflector::~RtpReflector() {
    // Set before the signal: the other way round, the thread could wake, still see false and go
    // back to waiting.
    _stopping = true;
    _wake.Signal();
    if (_thread.joinable())
        _thread.join();
}

Network::SockAddr RtpReflector::Address(size_t network) const {
    return _sockets.at(network).LocalAddr();
}

void RtpReflector::SetReturnAddress(size_t network, const Network::SockAddr& to) {
    cmn::LockGuard lock(_mutex);
    _returnTo.at(network) = to;
}

uint64_t RtpReflector::Count(size_t network) {
    cmn::LockGuard lock(_mutex);
    return _counts.at(network);
}

std::vector<SourceCount> RtpReflector::Sources() {
    cmn::LockGuard lock(_mutex);
    return _sources;
}

std::vector<SeenDatagram> RtpReflector::Datagrams() {
    cmn::LockGuard lock(_mutex);
    return _seen;
}

Clock::time_point RtpReflector::LastArrival() {
    cmn::LockGuard lock(_mutex);
    return _lastArrival;
}

bool RtpReflector::WaitCount(size_t network, uint64_t count, std::chrono::milliseconds deadline) {
    cmn::UniqueLock lock(_mutex);
    // Returns at once if the count is already reached, and false if the deadline passes first.
    return _changed.wait_for(lock.Std(), deadline,
                             [&]() REQUIRES(_mutex) { return _counts.at(network) >= count; });
}

void RtpReflector::_Run() {
    std::vector<os::PollEntry> entries;
    // Entries are in socket order, so an entry's index is also its network.
    for (const nettest::RawSocket& socket : _sockets)
        entries.push_back({socket.Handle(), os::kPollIn, 0});
    while (!_stopping) {
        for (os::PollEntry& entry : entries)
            entry.ready = 0;
        if (os::WaitForSockets(_wake, entries, _WaitMs(Clock::now())))
            _wake.Drain();
        for (size_t network = 0; network < entries.size(); ++network)
            if (entries[network].ready & (os::kPollIn | os::kPollErr))
                _Receive(network); // a read also clears an error left by a closed receiver
        // The clock is read again after receiving, so with no delay a datagram goes back in the
        // same round it came in.
        _SendDue(Clock::now());
    }
}

// Every datagram waiting on the socket.
void RtpReflector::_Receive(size_t network) {
    for (;;) {
        Network::SockAddr from;
        // A zero wait makes this return empty when nothing is left, which ends the loop.
        std::vector<uint8_t> bytes = _sockets[network].ReceiveFrom(&from, std::chrono::milliseconds(0));
        if (bytes.empty())
            return;
        const Clock::time_point now = Clock::now();
        // Recorded before bytes is moved into the queue. The return address is settled on arrival,
        // so a later SetReturnAddress does not affect datagrams already held; nor does turning
        // reflection off.
        _Record(network, from, bytes, now);
        if (_reflecting)
            _held.push_back({now + _options.delay, network, _ReturnAddress(network, from), std::move(bytes)});
    }
}

void RtpReflector::_Record(size_t network, const Network::SockAddr& from, const std::vector<uint8_t>& bytes,
                           Clock::time_point at) {
    {
        cmn::LockGuard lock(_mutex);
        ++_counts[network];
        _lastArrival = at;
        const auto source = std::find_if(_sources.begin(), _sources.end(), [&](const SourceCount& s) {
            return s.network == network && s.from == from;
        });
        if (source == _sources.end())
            _sources.push_back({from, network, 1});
        else
            ++source->count;
        // A datagram too short for a header is still counted above, but has no sequence or
        // timestamp to keep.
        if (_options.keepDatagrams && bytes.size() >= Network::kRtpHeaderSize)
            _seen.push_back({network, from, at, static_cast<uint16_t>(BigEndian(bytes, kSequenceAt, 2)),
                             BigEndian(bytes, kTimestampAt, 4), IsSilent(bytes)});
    }
    // Notified after the lock is released, so a woken waiter does not run straight into it.
    _changed.notify_all();
}

Network::SockAddr RtpReflector::_ReturnAddress(size_t network, const Network::SockAddr& from) {
    cmn::LockGuard lock(_mutex);
    return _returnTo[network].IsSet() ? _returnTo[network] : from;
}

// The held datagrams are in arrival order, and so in order of due time.
void RtpReflector::_SendDue(Clock::time_point now) {
    while (!_held.empty() && _held.front().due <= now) {
        const Held& held = _held.front();
        // A failed send is not counted or repeated; the datagram leaves the queue either way.
        if (_sockets[held.network].SendTo(held.bytes, held.to))
            ++_reflected;
        _held.pop_front();
    }
}

int RtpReflector::_WaitMs(Clock::time_point now) const {
    if (_held.empty())
        return kIdleWaitMs;
    // Rounded up: with 0.4 ms left, rounding down would give a wait of 0 and the thread would spin
    // until the datagram is due. One already overdue gives 0.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(_held.front().due - now);
    return static_cast<int>(std::max<int64_t>(0, left.count()));
}

} // namespace mediatest
