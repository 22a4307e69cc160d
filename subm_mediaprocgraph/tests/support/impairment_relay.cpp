/*
 * Impairs one network's datagrams in two steps: Take reads a datagram and decides whether it is
 * lost, delayed, swapped or doubled, and Release sends what has come due. The decisions rest on
 * the datagram's index and a seeded generator, so equal input gives equal results.
 */
#include "support/impairment_relay.h"

#include <algorithm>
#include <utility>

namespace mediatest {

ImpairmentRelay::ImpairmentRelay(const Impairment& impairment, const wchar_t* host)
    : _impairment(impairment), _inbound(nettest::RawSocket::Udp(nettest::Loopback(0, host))),
      _outbound(nettest::RawSocket::Udp(nettest::Loopback(0, host))), _random(impairment.seed) {}

bool ImpairmentRelay::_IsLost(uint64_t index) const {
    // Counting starts at 0, so a period of 10 with a burst of 2 loses datagrams 0, 1, 10 and 11.
    return _impairment.lossPeriod != 0 && index % _impairment.lossPeriod < _impairment.lossBurst;
}

bool ImpairmentRelay::Take(int64_t nowUs) {
    std::vector<uint8_t> bytes = _inbound.ReceiveFrom();
    if (bytes.empty())
        return false;
    const uint64_t index = _taken++;
    if (_IsLost(index)) {
        ++_dropped;
        return true;
    }
    std::uniform_int_distribution<int64_t> jitter(0, _impairment.jitterUs);
    const int64_t dueUs = nowUs + (_impairment.jitterUs > 0 ? jitter(_random) : 0);
    // The follower is queued first and the waiting datagram takes its due time, so only the order
    // number keeps them swapped. A lost follower returns earlier and leaves the swap to the next
    // one.
    if (!_swapped.empty()) {
        _Schedule(bytes, dueUs);
        _Schedule(std::exchange(_swapped, {}), dueUs);
        return true;
    }
    const bool swap = _impairment.swapPeriod != 0 && index % _impairment.swapPeriod == 0;
    if (swap) {
        _swapped = std::move(bytes);
        return true;
    }
    const bool duplicate = _impairment.duplicatePeriod != 0 && index % _impairment.duplicatePeriod == 0;
    if (duplicate)
        _Schedule(bytes, dueUs);
    _Schedule(std::move(bytes), dueUs);
    return true;
}

void ImpairmentRelay::_Schedule(std::vector<uint8_t> bytes, int64_t dueUs) {
    _held.push_back({dueUs, _scheduled++, std::move(bytes)});
}

size_t ImpairmentRelay::Release(int64_t nowUs) {
    std::stable_sort(_held.begin(), _held.end(), [](const Held& a, const Held& b) {
        return a.dueUs != b.dueUs ? a.dueUs < b.dueUs : a.order < b.order;
    });
    size_t sent = 0;
    while (sent < _held.size() && _held[sent].dueUs <= nowUs) {
        _outbound.SendTo(_held[sent].bytes, _target);
        ++sent;
    }
    _held.erase(_held.begin(), _held.begin() + static_cast<std::ptrdiff_t>(sent));
    return sent;
}

} // namespace mediatest
