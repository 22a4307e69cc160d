#pragma once

#include "net/packet.h"
#include "stats/period_timer.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class IDebugLog;

namespace Network {

// Puts the voice datagrams of both networks back into sequence order: one output per sequence number,
// the packet or an empty pointer for a lost one. Holds packets up to N numbers early, drops late ones
// and the second network's copy, and starts over on a large jump. No lock: Push runs on one thread, and
// Setup and ReleaseSlots only while nothing pushes.
class RtpReorderQueue {
public:
    using Output = std::function<void(const PacketPtr&)>;

    static constexpr uint32_t kDefaultSlots = 4;
    static constexpr uint32_t kDefaultLateWindow = 20;

    explicit RtpReorderQueue(std::wstring name, cmn::WallClock clock = cmn::WallClockSeconds);

    // Fresh empty slots; the expected sequence number stays.
    void Setup(uint32_t slots, uint32_t lateWindow);
    void SetOutputCallback(Output output) { _output = std::move(output); }
    // An empty pointer is ignored.
    void Push(const PacketPtr& packet);
    // Drops every held packet without output.
    void ReleaseSlots();

    uint64_t GetExpected() const { return _expected; }
    uint32_t GetFilled() const { return _filled; }
    uint32_t GetLost() const { return _lost; }
    void SetExpectedForTest(uint64_t expected) { _expected = expected; }

private:
    void _Place(const PacketPtr& packet, int sequence);
    void _OutputInOrder(const PacketPtr& packet);
    void _Drain();
    void _FillGap(const PacketPtr& packet, int sequence, int distance);
    void _Reset(const PacketPtr& packet, int sequence, int distance);
    void _Emit(const PacketPtr& packet);
    void _EmitLost();
    void _ClearSlots();
    void _ReportLost();

    uint32_t _slotCount = kDefaultSlots;
    uint32_t _lateWindow = kDefaultLateWindow;
    const std::wstring _name;
    std::shared_ptr<IDebugLog> _log;
    uint64_t _expected = 0;
    std::vector<PacketPtr> _slots;
    uint32_t _filled = 0;
    Output _output;
    uint32_t _lost = 0;
    PeriodTimer _lostPeriod;
};

} // namespace Network
