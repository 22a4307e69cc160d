/*
 * Turns datagrams that arrive in any order into an ordered series of output calls, made from
 * inside Push. The distance of a packet from the expected number decides whether it is output,
 * parked in a slot, preceded by empty pointers, dropped or taken as a restart. Slot i stands for
 * expected + 1 + i, and the expected number itself has no slot. Whoever moves _expected therefore
 * has to shift or empty the slots as well.
 */
#include "rtp/rtp_reorder_queue.h"

#include "cmn/dcheck.h"
#include "env/environment.h"
#include "log/debug_log.h"
#include "rtp/rtp_packet.h"
#include "text/format.h"

#include <algorithm>
#include <utility>

namespace Network {
namespace {

constexpr int32_t kReportLevel = 0;
constexpr uint32_t kLostPeriodMinutes = 1;
constexpr uint64_t kSequenceModulo = 65536;

// s − expected as a signed 16-bit distance.
int Distance(int sequence, uint64_t expected) {
    // The cast carries the distance across the wrap: sequence 1 with 65535 expected gives −65534,
    // which becomes 2 in 16 bits.
    return static_cast<int16_t>(
        static_cast<uint16_t>(sequence - static_cast<int>(expected % kSequenceModulo)));
}

int SequenceOf(const Packet& packet) {
    RtpHeader header;
    std::copy(packet.Data(), packet.Data() + kRtpHeaderSize, header.bytes.begin());
    return header.GetSequence();
}

} // namespace

// Setup has to run before packets can be held: until then _slots is empty and a packet ahead of
// the expected number takes the reset path.
RtpReorderQueue::RtpReorderQueue(std::wstring name, cmn::WallClock clock)
    : _name(std::move(name)), _log(GetEnvironment()->GetLog()),
      _lostPeriod(kLostPeriodMinutes, std::move(clock)) {}

void RtpReorderQueue::Setup(uint32_t slots, uint32_t lateWindow) {
    _slotCount = slots;
    _lateWindow = lateWindow;
    _slots.assign(slots, nullptr);
    _filled = 0;
}

void RtpReorderQueue::ReleaseSlots() {
    _ClearSlots();
}

void RtpReorderQueue::Push(const PacketPtr& packet) {
    if (!packet)
        return;
    // Shorter datagrams are the caller's to drop.
    DCHECK(packet->Size() >= kRtpHeaderSize);
    _Place(packet, SequenceOf(*packet));
    _ReportLost();
}

void RtpReorderQueue::_Place(const PacketPtr& packet, int sequence) {
    const int d = Distance(sequence, _expected);
    const int n = static_cast<int>(_slots.size());
    const int late = static_cast<int>(_lateWindow);
    if (d == 0) {
        _OutputInOrder(packet);
    } else if (d >= 1 && d <= n) {
        // With 100 expected, packet 103 has d = 3 and goes into slot 2. A second copy replaces the
        // first and is not counted again.
        PacketPtr& slot = _slots[static_cast<size_t>(d - 1)];
        if (!slot)
            ++_filled;
        slot = packet;
    } else if (d > n && d <= 2 * n) {
        // With 4 slots this is d = 5 to 8: the missing numbers are given up as lost instead of
        // being waited for.
        _FillGap(packet, sequence, d);
    } else if (d > 2 * n || d < -late) {
        // With 4 slots and a late window of 20 this is d above 8 or below −20.
        _Reset(packet, sequence, d);
    }
    // d = −1 (the copy of the last output) and −W ≤ d ≤ −2 (late): dropped.
}

void RtpReorderQueue::_OutputInOrder(const PacketPtr& packet) {
    _Emit(packet);
    ++_expected;
    _Drain();
}

void RtpReorderQueue::_Drain() {
    // With nothing parked the slots are all empty, so they already fit the new expected number.
    if (_filled == 0)
        return;
    size_t k = 0;
    while (k < _slots.size() && _slots[k]) {
        PacketPtr next = std::move(_slots[k]);
        --_filled;
        _Emit(next);
        ++_expected;
        ++k;
    }
    // Slot i again holds expected + 1 + i: slot k (empty) and the ones output fall away.
    const size_t shift = std::min(k + 1, _slots.size());
    // Example with 4 slots: 101, 102 and 104 are parked and 100 arrives. After 100 to 102 are
    // output, k is 2 and 103 is expected; the shift by 3 moves 104 from slot 3 to slot 0.
    std::move(_slots.begin() + static_cast<long>(shift), _slots.end(), _slots.begin());
    std::fill(_slots.end() - static_cast<long>(shift), _slots.end(), nullptr);
}

void RtpReorderQueue::_FillGap(const PacketPtr& packet, int sequence, int distance) {
    // Stands for the expected number itself, which has no slot.
    _EmitLost();
    for (PacketPtr& slot : _slots) {
        if (slot)
            _Emit(std::exchange(slot, nullptr));
        else
            _EmitLost();
    }
    // The numbers between the last slot and the packet. With 100 expected, 4 slots and packet 107,
    // the slots cover 101 to 104 and 7 − 4 − 1 = 2 more are lost, 105 and 106.
    for (int i = 0; i < distance - static_cast<int>(_slots.size()) - 1; ++i)
        _EmitLost();
    _filled = 0;
    // Earlier wraps are forgotten here, which does no harm because Distance works modulo 65536.
    _expected = static_cast<uint64_t>(sequence);
    _OutputInOrder(packet);
}

void RtpReorderQueue::_Reset(const PacketPtr& packet, int sequence, int distance) {
    // Logged before the slots and _expected are overwritten, since the line reports their old
    // values.
    LogAtLevel(_log, kReportLevel,
               Format(L"%ls: RTP stream sync RESET: ExpectedSeqNum=%lld, seq_num=%lld, seq_num_hdr=%d, "
                      L"PacketQueueNonEmptyCount=%d",
                      _name, static_cast<int64_t>(_expected), static_cast<int64_t>(_expected) + distance,
                      sequence, static_cast<int32_t>(_filled)));
    // Held packets vanish without output, and the numbers skipped by the jump are not counted as
    // lost.
    _ClearSlots();
    _expected = static_cast<uint64_t>(sequence);
    _OutputInOrder(packet);
}

void RtpReorderQueue::_Emit(const PacketPtr& packet) {
    if (_output)
        _output(packet);
}

void RtpReorderQueue::_EmitLost() {
    ++_lost;
    _Emit(nullptr);
}

void RtpReorderQueue::_ClearSlots() {
    std::fill(_slots.begin(), _slots.end(), nullptr);
    _filled = 0;
}

void RtpReorderQueue::_ReportLost() {
    // The count is tested first, so the timer is not asked while nothing has been lost.
    if (_lost == 0 || !_lostPeriod.IsNewPeriod())
        return;
    LogAtLevel(_log, kReportLevel, Format(L"%ls: RTP stream zero packets count: %u", _name, _lost));
    _lost = 0;
}

} // namespace Network
