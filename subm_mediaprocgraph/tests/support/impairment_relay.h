#pragma once

#include "net/sock_addr.h"
#include "support/net_test_support.h"

#include <cstdint>
#include <random>
#include <vector>

namespace mediatest {

// What a relay does to the datagrams of one network; periods count datagrams, 0 means never.
struct Impairment {
    uint32_t lossPeriod = 0; // a loss starts at every lossPeriod-th datagram
    uint32_t lossBurst = 1;  // datagrams lost in a row from there
    uint32_t duplicatePeriod = 0;
    uint32_t swapPeriod = 0; // every swapPeriod-th datagram goes out after the one behind it
    int64_t jitterUs = 0;    // extra delay, uniform in [0, jitterUs]
    uint32_t seed = 1;

    static Impairment Loss(uint32_t period, uint32_t burst) {
        Impairment impairment;
        impairment.lossPeriod = period;
        impairment.lossBurst = burst;
        return impairment;
    }
    static Impairment Swaps(uint32_t period) {
        Impairment impairment;
        impairment.swapPeriod = period;
        return impairment;
    }
    static Impairment Jitter(int64_t us, uint32_t seed) {
        Impairment impairment;
        impairment.jitterUs = us;
        impairment.seed = seed;
        return impairment;
    }
};

// Sits between a sender and a receiver on loopback: takes each datagram sent to InboundAddr when the
// caller says it was sent, and passes it on to the target at the virtual time the impairment gives.
class ImpairmentRelay {
public:
    ImpairmentRelay(const Impairment& impairment, const wchar_t* host);

    Network::SockAddr InboundAddr() const { return _inbound.LocalAddr(); }
    Network::SockAddr OutboundAddr() const { return _outbound.LocalAddr(); }
    void SetTarget(const Network::SockAddr& target) { _target = target; }
    // Reads the one datagram just sent and schedules it; false when none came.
    bool Take(int64_t nowUs);
    // Passes on every datagram due by nowUs, earliest first; the number sent.
    size_t Release(int64_t nowUs);
    uint64_t Dropped() const { return _dropped; }

private:
    struct Held {
        int64_t dueUs;
        uint64_t order;
        std::vector<uint8_t> bytes;
    };

    bool _IsLost(uint64_t index) const;
    void _Schedule(std::vector<uint8_t> bytes, int64_t dueUs);

    const Impairment _impairment;
    nettest::RawSocket _inbound;
    nettest::RawSocket _outbound;
    Network::SockAddr _target;
    std::minstd_rand _random;
    std::vector<Held> _held;
    std::vector<uint8_t> _swapped; // waits for the datagram behind it
    uint64_t _taken = 0;
    uint64_t _scheduled = 0;
    uint64_t _dropped = 0;
};

} // namespace mediatest
