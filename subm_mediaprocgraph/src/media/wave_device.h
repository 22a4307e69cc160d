#pragma once

#include "error/err_info.h"
#include "media/audio_device_lists.h"
#include "media/wave_format.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace Media {

// Runs on the device's thread once per period, data holding format.PeriodBytes() bytes in the device
// format. Playback: data arrives zeroed and the callback fills it with the next period to play.
// Capture: data holds the period just captured; the callback copies what it keeps.
using WavePeriodCallback = std::function<void(uint8_t* data, size_t bytes)>;

// One wave input or output device. One controlling thread calls Open, Start, Stop and Close (never the
// period callback); the device calls the callback on a thread of its own between Start and Stop.
// Failures carry the device's error text: "Device: '<name>'; Error: <text>".
class IWaveDevice {
public:
    // Stops and closes the device.
    virtual ~IWaveDevice() = default;

    virtual WaveDirection Direction() const = 0;
    virtual const std::wstring& Name() const = 0;

    // Opens the device in exactly this format (rate included); a device that cannot run it stays closed
    // and the result says why. Fails on an open device and on an invalid format.
    virtual ErrInfo Open(const WaveFormat& format, WavePeriodCallback callback) = 0;
    // Starts moving periods; playback first asks for all format.periods periods. OK when started.
    virtual ErrInfo Start() = 0;
    // When it returns no callback runs or starts; queued periods are dropped. OK when not started.
    virtual ErrInfo Stop() = 0;
    // Stops when started, then closes; nothing when closed.
    virtual void Close() = 0;

    virtual bool IsOpen() const = 0;
    virtual bool IsStarted() const = 0;
};

// Opens the device with format and closes it at once: OK when the device takes the format.
ErrInfo ProbeWaveFormat(IWaveDevice& device, const WaveFormat& format);

// The format to open the device with: 32-bit float when the device takes it at the rate and channel
// count, else 16-bit integer, with the float probe's failure left in floatRefusal.
WaveFormat ChooseWaveFormat(IWaveDevice& device, uint32_t sampleRate, uint32_t channels,
                            ErrInfo& floatRefusal);

// Makes a device object by name (nothing is opened yet); AudioDevice::kDefaultName is the system's
// default device.
using WaveDeviceFactory =
    std::function<std::shared_ptr<IWaveDevice>(WaveDirection direction, const std::wstring& name)>;

// The sound system's devices.
std::shared_ptr<IWaveDevice> CreateSystemWaveDevice(WaveDirection direction, const std::wstring& name);

// The name of the first device of the direction, in list order, whose name gives id; the default
// device's name when none does.
std::wstring FindWaveDeviceName(WaveDirection direction, int64_t id,
                                IDeviceHintSource& source = SystemDeviceHints());

// "Device: '<name>'; Error: <text>".
std::wstring WaveDeviceErrorText(const std::wstring& name, const std::wstring& text);

} // namespace Media
