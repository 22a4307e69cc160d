/*
 * Hands back the list given at construction on each GetHints call, as a fresh copy, so changes a
 * caller makes stay its own.
 */
#pragma once

#include "media/audio_device_lists.h"

#include <utility>
#include <vector>

namespace test {

// A fixed device list.
class FixedDeviceHints final : public Media::IDeviceHintSource {
public:
    explicit FixedDeviceHints(std::vector<Media::DeviceHint> hints) : _hints(std::move(hints)) {}
    std::vector<Media::DeviceHint> GetHints() override { return _hints; }

private:
    std::vector<Media::DeviceHint> _hints;
};

} // namespace test
