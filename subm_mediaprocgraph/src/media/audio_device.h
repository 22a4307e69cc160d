#pragma once

#include <cstdint>
#include <string>

namespace JSON {
class Value;
}

namespace Media {

enum AudioDeviceType : int32_t { Undefined = 0, InputDevice = 1, OutputDevice = 2 };

// The id of a device name: the absolute value of the 64-bit FNV-1a hash of its UTF-16LE bytes.
int64_t AudioDeviceId(const std::wstring& name);

// One wave input or output device, chosen by name; "Default" stands for the system's default device.
struct AudioDevice {
    static constexpr wchar_t kDefaultName[] = L"Default";

    int64_t Id = 0;
    std::wstring Name;
    int32_t DeviceType = Undefined;

    AudioDevice() = default;
    // The default device of a type.
    explicit AudioDevice(int32_t type);
    AudioDevice(std::wstring name, int32_t type);

    // Replaces the value by {"Id", "Name", "DeviceType"}.
    void ToJson(JSON::Value& target) const;
    // Missing members read as 0, "" and Undefined; always true.
    bool FromJson(const JSON::Value& source);

    friend bool operator==(const AudioDevice&, const AudioDevice&) = default;
};

} // namespace Media
