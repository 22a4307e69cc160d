/*
 * Helpers around IWaveDevice that settle on a format and a device name before the real open.
 * ChooseWaveFormat tests float through ProbeWaveFormat.
 */
#include "media/wave_device.h"

#include <vector>

namespace Media {

ErrInfo ProbeWaveFormat(IWaveDevice& device, const WaveFormat& format) {
    // Open fails on a device that is already open, and closing it afterwards would end its use by
    // the caller.
    const bool wasOpen = device.IsOpen();
    ErrInfo result = device.Open(format, nullptr);
    if (!wasOpen)
        device.Close();
    return result;
}

WaveFormat ChooseWaveFormat(IWaveDevice& device, uint32_t sampleRate, uint32_t channels,
                            ErrInfo& floatRefusal) {
    const WaveFormat floatFormat = MakeFloat32Format(sampleRate, channels);
    floatRefusal = ProbeWaveFormat(device, floatFormat);
    // The 16-bit format is returned unprobed, so a refusal of it shows only when the caller opens
    // the device.
    return floatRefusal.IsOk() ? floatFormat : MakePcm16Format(sampleRate, channels);
}

std::wstring FindWaveDeviceName(WaveDirection direction, int64_t id, IDeviceHintSource& source) {
    std::vector<AudioDevice> devices;
    if (direction == WaveDirection::Capture)
        GetInputDevices(devices, source);
    else
        GetOutputDevices(devices, source);
    for (const AudioDevice& device : devices)
        if (device.Id == id)
            return device.Name;
    return AudioDevice::kDefaultName;
}

std::wstring WaveDeviceErrorText(const std::wstring& name, const std::wstring& text) {
    return L"Device: '" + name + L"'; Error: " + text;
}

} // namespace Media
