#pragma once

#include "error/err_info.h"
#include "media/audio_device.h"
#include "media/audio_format.h"
#include "media/wave_endpoint.h"

#include <memory>
#include <vector>

namespace Media {

// Captures audio from a wave input device and hands every device period, as 32-bit float samples, to
// the data callback.
class IAudioReader {
public:
    virtual ~IAudioReader() = default;
    // Chooses the device format and the period length; not while running.
    virtual ErrInfo Init(const AudioFormat& format, uint32_t bufferMs) = 0;
    virtual ErrInfo Start() = 0;
    // When it returns the data callback neither runs nor starts. OK when not running.
    virtual ErrInfo Stop() = 0;
    virtual bool IsRunning() const = 0;
    // An unknown id selects the default device; a running reader moves to the new device.
    virtual ErrInfo SetDevice(const AudioDevice& device) = 0;
    // Set once, before the first Start.
    virtual void SetDataCallback(AudioDataCallback callback) = 0;
};

// The reader over a wave device: the device's thread converts each period and calls the data callback
// with channels × period frames float samples. Init, Start, Stop and SetDevice come from one controlling
// thread at a time; the destructor closes the device.
class WaveAudioReader final : public IAudioReader, private WaveEndpoint {
public:
    WaveAudioReader(WaveDeviceFactory factory, IDeviceHintSource& hints);
    ~WaveAudioReader() override;

    ErrInfo Init(const AudioFormat& format, uint32_t bufferMs) override EXCLUDES(_lock);
    ErrInfo Start() override EXCLUDES(_lock);
    ErrInfo Stop() override EXCLUDES(_lock);
    bool IsRunning() const override { return _IsRunning(); }
    ErrInfo SetDevice(const AudioDevice& device) override { return _SetDevice(device); }
    void SetDataCallback(AudioDataCallback callback) override;

private:
    ErrInfo _Init(const AudioFormat& format, uint32_t bufferMs) REQUIRES(_lock);
    bool _HasFormat() const override REQUIRES(_lock);
    ErrInfo _Reinit() override REQUIRES(_lock);
    void _OnPeriod(uint8_t* data, size_t bytes) override;

    uint32_t _bufferMs GUARDED_BY(_lock) = 0;
    // Used by the device's thread while running; changed only while stopped.
    std::vector<float> _scratch;
    AudioDataCallback _callback;
};

// A reader on the sound system's default input device, not running, without a format.
std::unique_ptr<IAudioReader> CreateAudioReader();

} // namespace Media
