/*
 * Builds the input and output device lists by filtering one set of hints. Both public functions go
 * through AppendDevices, which adds to the list without clearing it; a hint that is both input and
 * output can appear in both lists.
 */
#include "media/audio_device_lists.h"

namespace Media {
namespace {

// The sound system's own "default" PCM is the list's "Default" entry.
constexpr wchar_t kSystemDefaultPcm[] = L"default";

void AppendDevices(std::vector<AudioDevice>& list, IDeviceHintSource& source, int32_t type) {
    // Added before the hints are read, so a source without devices still yields one entry.
    list.emplace_back(type);
    for (const DeviceHint& hint : source.GetHints()) {
        const bool wanted = type == InputDevice ? hint.input : hint.output;
        if (wanted && !hint.name.empty() && hint.name != kSystemDefaultPcm)
            list.emplace_back(hint.name, type);
    }
}

} // namespace

void GetInputDevices(std::vector<AudioDevice>& list, IDeviceHintSource& source) {
    AppendDevices(list, source, InputDevice);
}

void GetOutputDevices(std::vector<AudioDevice>& list, IDeviceHintSource& source) {
    AppendDevices(list, source, OutputDevice);
}

} // namespace Media
