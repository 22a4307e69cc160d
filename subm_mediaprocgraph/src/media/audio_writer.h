#pragma once

#include "cmn/mutex.h"
#include "error/err_info.h"
#include "media/audio_device.h"
#include "media/audio_format.h"
#include "media/frame_fifo.h"
#include "media/wave_endpoint.h"

#include <memory>
#include <vector>

namespace Media {

// Plays 32-bit float samples on a wave output device through a playback queue of 1 ms frames.
class IAudioWriter {
public:
    virtual ~IAudioWriter() = default;
    // Chooses the device format and the period length and makes a new playback queue of fifoMs frames;
    // not while running.
    virtual ErrInfo Init(const AudioFormat& format, uint32_t fifoMs, uint32_t bufferMs) = 0;
    virtual ErrInfo Start() = 0;
    // When it returns no period is filled any more. OK when not running.
    virtual ErrInfo Stop() = 0;
    virtual bool IsRunning() const = 0;
    // An unknown id selects the default device; a running writer moves to the new device. The playback
    // queue and what it holds stay.
    virtual ErrInfo SetDevice(const AudioDevice& device) = 0;
    // Queues bytes / 4 float samples in 1 ms frames; frames that do not fit are dropped. Any thread, at
    // any time.
    virtual void Write(const void* samples, size_t bytes) = 0;
};

// The writer over a wave device: the device's thread fills each period from 1 ms queue frames, silence
// where the queue is empty. Init, Start, Stop and SetDevice come from one controlling thread at a time;
// Write from another (the media clock's). The destructor closes the device.
class WaveAudioWriter final : public IAudioWriter, private WaveEndpoint {
public:
    WaveAudioWriter(WaveDeviceFactory factory, IDeviceHintSource& hints);
    ~WaveAudioWriter() override;

    ErrInfo Init(const AudioFormat& format, uint32_t fifoMs, uint32_t bufferMs) override EXCLUDES(_lock);
    ErrInfo Start() override EXCLUDES(_lock);
    ErrInfo Stop() override EXCLUDES(_lock);
    bool IsRunning() const override { return _IsRunning(); }
    ErrInfo SetDevice(const AudioDevice& device) override { return _SetDevice(device); }
    void Write(const void* samples, size_t bytes) override EXCLUDES(_queueMutex);

private:
    bool _HasFormat() const override REQUIRES(_lock);
    ErrInfo _Reinit() override REQUIRES(_lock);
    void _OnPeriod(uint8_t* data, size_t bytes) override EXCLUDES(_queueMutex);

    uint32_t _fifoMs GUARDED_BY(_lock) = 0;
    uint32_t _bufferMs GUARDED_BY(_lock) = 0;
    // Init replaces the queue under this lock, which Write and the device's thread take to use it.
    cmn::Mutex _queueMutex;
    std::unique_ptr<FrameFifo> _queue GUARDED_BY(_queueMutex);
    // One frame as read from the queue; used by the device's thread while running.
    std::vector<float> _frame GUARDED_BY(_queueMutex);
};

// A writer on the sound system's default output device, not running, without a format.
std::unique_ptr<IAudioWriter> CreateAudioWriter();

} // namespace Media
