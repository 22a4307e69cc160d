/*
 * Builds virtual wave devices by name and shares each with the test. The callable from Factory
 * leads to _Make, which picks the options, creates the device and records it under one lock.
 * SetOptions affects later devices only, so it has to precede the opening it is meant for.
 */
#include "support/virtual_wave_factory.h"

namespace test {

void VirtualWaveFactory::SetOptions(const std::wstring& name, VirtualWaveOptions options) {
    cmn::LockGuard lock(_mutex);
    _options[name] = options;
}

Media::WaveDeviceFactory VirtualWaveFactory::Factory() {
    return
        [this](Media::WaveDirection direction, const std::wstring& name) { return _Make(direction, name); };
}

std::shared_ptr<VirtualWaveDevice> VirtualWaveFactory::Device(const std::wstring& name) {
    cmn::LockGuard lock(_mutex);
    const auto found = _devices.find(name);
    return found == _devices.end() ? nullptr : found->second;
}

int VirtualWaveFactory::Made(const std::wstring& name) {
    cmn::LockGuard lock(_mutex);
    const auto found = _made.find(name);
    return found == _made.end() ? 0 : found->second;
}

std::shared_ptr<Media::IWaveDevice> VirtualWaveFactory::_Make(Media::WaveDirection direction,
                                                              const std::wstring& name) {
    cmn::LockGuard lock(_mutex);
    const auto options = _options.find(name);
    auto device = std::make_shared<VirtualWaveDevice>(
        direction, options == _options.end() ? _defaults : options->second, name);
    // Drops only the map's reference to an older device of this name; other holders keep theirs.
    _devices[name] = device;
    ++_made[name];
    return device;
}

} // namespace test
