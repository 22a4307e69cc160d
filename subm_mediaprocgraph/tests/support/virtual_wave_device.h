#pragma once

#include "cmn/mutex.h"
#include "media/wave_device.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <string>
#include <thread>
#include <vector>

namespace test {

struct VirtualWaveOptions {
    bool acceptsFloat = true;
    // A clock thread moves the periods; otherwise the test does, one per Step.
    bool paced = false;
    // How much faster the device's clock runs than the nominal rate (1.001: 0.1 % fast).
    double rateFactor = 1.0;
};

// A wave device without hardware. Stepped, each Step moves one period on the caller's thread; paced, a
// clock thread moves one period per period length / rateFactor and playback first asks for every
// period of its buffer. Capture hands out the queued bytes, then silence; playback records every
// period it was given. Any thread may read the records.
class VirtualWaveDevice final : public Media::IWaveDevice {
public:
    VirtualWaveDevice(Media::WaveDirection direction, VirtualWaveOptions options = {},
                      std::wstring name = L"virtual");
    ~VirtualWaveDevice() override { Close(); }

    Media::WaveDirection Direction() const override { return _direction; }
    const std::wstring& Name() const override { return _name; }
    ErrInfo Open(const Media::WaveFormat& format, Media::WavePeriodCallback callback) override;
    ErrInfo Start() override;
    ErrInfo Stop() override;
    void Close() override;
    bool IsOpen() const override;
    bool IsStarted() const override;

    // Moves one period when started and stepped; false otherwise.
    bool Step();
    // Bytes in the device format for the next capture periods.
    void QueueCapture(const std::vector<uint8_t>& bytes);
    // Every byte the playback callback gave, in order.
    std::vector<uint8_t> Played();
    // Periods moved since the last Open.
    size_t Periods();
    bool WaitForPeriods(size_t count, std::chrono::milliseconds deadline);
    // The format of the last successful Open, and how many there were.
    Media::WaveFormat OpenedFormat();
    int OpenCount();
    // The time between two paced periods of the opened format.
    std::chrono::steady_clock::duration PeriodInterval();

private:
    void _MovePeriod();
    void _RunClock();

    const Media::WaveDirection _direction;
    const VirtualWaveOptions _options;
    const std::wstring _name;

    // Held while a stepped period moves, so that Stop waits for it.
    cmn::Mutex _stepMutex;
    mutable cmn::Mutex _mutex;
    std::condition_variable _changed;
    bool _open GUARDED_BY(_mutex) = false;
    bool _started GUARDED_BY(_mutex) = false;
    Media::WaveFormat _format GUARDED_BY(_mutex);
    Media::WavePeriodCallback _callback GUARDED_BY(_mutex);
    std::deque<uint8_t> _captureQueue GUARDED_BY(_mutex);
    std::vector<uint8_t> _played GUARDED_BY(_mutex);
    size_t _periods GUARDED_BY(_mutex) = 0;
    int _openCount GUARDED_BY(_mutex) = 0;
    std::thread _clock;
};

} // namespace test
