#pragma once

#include "cmn/mutex.h"
#include "media/wave_device.h"
#include "support/fixed_device_hints.h"
#include "support/virtual_wave_device.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace test {

// Makes virtual devices by name and keeps the newest of each name, so that a test can step and inspect
// the device that an object opened. Any thread.
class VirtualWaveFactory {
public:
    explicit VirtualWaveFactory(VirtualWaveOptions defaults = {}) : _defaults(defaults) {}

    // Options for the devices made with name from now on.
    void SetOptions(const std::wstring& name, VirtualWaveOptions options);
    // Valid as long as this object lives.
    Media::WaveDeviceFactory Factory();
    // The newest device made with name; null when none was.
    std::shared_ptr<VirtualWaveDevice> Device(const std::wstring& name);
    // How many devices were made with name.
    int Made(const std::wstring& name);

private:
    std::shared_ptr<Media::IWaveDevice> _Make(Media::WaveDirection direction, const std::wstring& name);

    const VirtualWaveOptions _defaults;
    cmn::Mutex _mutex;
    std::map<std::wstring, VirtualWaveOptions> _options GUARDED_BY(_mutex);
    std::map<std::wstring, std::shared_ptr<VirtualWaveDevice>> _devices GUARDED_BY(_mutex);
    std::map<std::wstring, int> _made GUARDED_BY(_mutex);
};

} // namespace test
