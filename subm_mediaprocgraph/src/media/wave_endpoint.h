#pragma once

#include "cmn/mutex.h"
#include "error/err_info.h"
#include "media/audio_device.h"
#include "media/audio_device_lists.h"
#include "media/audio_format.h"
#include "media/wave_device.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace Media {

// The names that the error texts of one direction give.
struct WaveEndpointTexts {
    const char* initOrigin;
    const char* startOrigin;
    const char* stopOrigin;
    const char* setDeviceOrigin;
    const wchar_t* openCall;
    const wchar_t* startCall;
    const wchar_t* resetCall;
    const wchar_t* handleName;
};

// What the capture reader and the playback writer share: the selected device, its format and the
// start/stop lifecycle. Init, Start, Stop and SetDevice are serialised by _lock. The device calls
// _OnPeriod on its own thread between Start and Stop, with none of our locks held; what it reads is
// changed only while the device is closed.
class WaveEndpoint {
public:
    WaveEndpoint(WaveDirection direction, const WaveEndpointTexts& texts, WaveDeviceFactory factory,
                 IDeviceHintSource& hints);
    WaveEndpoint(const WaveEndpoint&) = delete;
    WaveEndpoint& operator=(const WaveEndpoint&) = delete;
    virtual ~WaveEndpoint() = default;

protected:
    // Probes the device and stores its format: float when it takes float (then the chain must ask for
    // 32-bit samples, else "Not supported yet" and nothing changes), 16-bit integer otherwise, with the
    // refusal logged.
    ErrInfo _ChooseFormat(const AudioFormat& format, uint32_t bufferMs) REQUIRES(_lock);
    ErrInfo _Start() REQUIRES(_lock);
    ErrInfo _Stop() REQUIRES(_lock);
    // Stops a running object, selects the device of the id (the default device when none has it),
    // initialises it again when a format was set and restarts it when it was running.
    ErrInfo _SetDevice(const AudioDevice& device) EXCLUDES(_lock);
    // Closes the device without a report; for destructors, after which no period runs.
    void _CloseDevice() EXCLUDES(_lock);
    bool _IsRunning() const { return _running; }

    virtual bool _HasFormat() const REQUIRES(_lock) = 0;
    // Init again for the selected device with the stored lengths.
    virtual ErrInfo _Reinit() REQUIRES(_lock) = 0;
    // data holds bytes in the device format (_deviceFormat).
    virtual void _OnPeriod(uint8_t* data, size_t bytes) = 0;

    mutable cmn::Mutex _lock;
    // The format the device opens with; read by _OnPeriod while the device runs.
    WaveFormat _deviceFormat;
    // The format the chain asked for at the last Init.
    AudioFormat _requested GUARDED_BY(_lock);

private:
    ErrInfo _Error(const char* origin, const std::wstring& call, ErrInfo& deviceResult) const;

    const WaveDirection _direction;
    const WaveEndpointTexts _texts;
    const WaveDeviceFactory _factory;
    IDeviceHintSource& _hints;
    std::shared_ptr<IWaveDevice> _device GUARDED_BY(_lock);
    bool _deviceOpen GUARDED_BY(_lock) = false;
    std::atomic<bool> _running{false};
};

} // namespace Media
