#pragma once

#include "cmn/mutex.h"
#include "cmn/thread_annotations.h"
#include "media/wave_device.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace voicebench {

// Times in ms of the clock the run is paced by.
using NowMs = std::function<double()>;

// Where markers went into the microphone and came out of the loudspeaker.
class MarkerLog {
public:
    struct Heard {
        double atMs;   // the playback callback that filled the period
        size_t sample; // the marker's place in that period
    };

    void Injected(double atMs) EXCLUDES(_mutex);
    void HeardAt(double atMs, size_t sample) EXCLUDES(_mutex);
    std::vector<double> InjectedTimes() EXCLUDES(_mutex);
    std::vector<Heard> HeardTimes() EXCLUDES(_mutex);

private:
    cmn::Mutex _mutex;
    std::vector<double> _injected GUARDED_BY(_mutex);
    std::vector<Heard> _heard GUARDED_BY(_mutex);
};

struct MarkerPlan {
    uint32_t warmupPeriods = 50; // capture periods before the first marker
    uint32_t everyPeriods = 25;  // capture periods from one marker to the next
};

// Passes every call to the device it wraps and watches its periods: capture puts an impulse on the first
// sample of a period now and then (silence otherwise), playback notes each period that holds one. Float
// device formats only; other formats pass unmarked. The period callbacks run on the device's thread.
class MarkerDevice final : public Media::IWaveDevice {
public:
    static constexpr float kMarker = 0.95f;
    static constexpr float kFound = 0.5f;

    MarkerDevice(std::shared_ptr<Media::IWaveDevice> inner, MarkerLog& log, NowMs now, MarkerPlan plan);

    Media::WaveDirection Direction() const override { return _inner->Direction(); }
    const std::wstring& Name() const override { return _inner->Name(); }
    ErrInfo Open(const Media::WaveFormat& format, Media::WavePeriodCallback callback) override;
    ErrInfo Start() override { return _inner->Start(); }
    ErrInfo Stop() override { return _inner->Stop(); }
    void Close() override { _inner->Close(); }
    bool IsOpen() const override { return _inner->IsOpen(); }
    bool IsStarted() const override { return _inner->IsStarted(); }

private:
    void _Mark(uint8_t* data, size_t bytes);
    void _Listen(const uint8_t* data, size_t bytes);

    const std::shared_ptr<Media::IWaveDevice> _inner;
    MarkerLog& _log;
    const NowMs _now;
    const MarkerPlan _plan;
    bool _float = false;  // written by Open, read by the device's thread after it
    uint64_t _period = 0; // the device thread's own
};

} // namespace voicebench
