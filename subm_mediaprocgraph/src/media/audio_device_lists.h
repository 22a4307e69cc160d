#pragma once

#include "media/audio_device.h"

#include <string>
#include <vector>

namespace Media {

// One PCM device as the sound system lists it.
struct DeviceHint {
    std::wstring name;
    bool input = false;
    bool output = false;
};

// Where the device lists come from; the sound system by default, a fixed list in tests.
class IDeviceHintSource {
public:
    virtual ~IDeviceHintSource() = default;
    virtual std::vector<DeviceHint> GetHints() = 0;
};

IDeviceHintSource& SystemDeviceHints();

// Append "Default" of the kind, then every device of the kind in the order the source lists them.
void GetInputDevices(std::vector<AudioDevice>& list, IDeviceHintSource& source = SystemDeviceHints());
void GetOutputDevices(std::vector<AudioDevice>& list, IDeviceHintSource& source = SystemDeviceHints());

} // namespace Media
