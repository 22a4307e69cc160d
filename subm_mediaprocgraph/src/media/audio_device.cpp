/*
 * Gives each audio device an id computed only from its name, and moves devices to and from JSON.
 * AudioDeviceId feeds the name through HashUnit and HashByte, low byte first, so the id does not
 * depend on the width of wchar_t. The type travels as text, and unrecognised text reads back as
 * Undefined.
 */
#include "media/audio_device.h"

#include "json/value.h"

namespace Media {
namespace {

constexpr uint64_t kFnvOffsetBasis = 0xcbf29ce484222325ull;
constexpr uint64_t kFnvPrime = 0x100000001b3ull;

void HashByte(uint64_t& hash, uint8_t byte) {
    hash ^= byte;
    hash *= kFnvPrime;
}

// A character above U+FFFF hashes as its UTF-16 surrogate pair.
void HashUnit(uint64_t& hash, uint16_t unit) {
    HashByte(hash, static_cast<uint8_t>(unit & 0xFF));
    HashByte(hash, static_cast<uint8_t>(unit >> 8));
}

const wchar_t* TypeName(int32_t type) {
    switch (type) {
    case InputDevice:
        return L"InputDevice";
    case OutputDevice:
        return L"OutputDevice";
    default:
        return L"Undefined";
    }
}

} // namespace

int64_t AudioDeviceId(const std::wstring& name) {
    uint64_t hash = kFnvOffsetBasis;
    for (wchar_t w : name) {
        const auto c = static_cast<uint32_t>(w);
        // For example U+1F600 leaves 0xF600 after the subtraction, which gives the units 0xD83D
        // and 0xDE00. Where wchar_t has 16 bits the name already holds these units and this branch
        // is not taken.
        if (c > 0xFFFF && c <= 0x10FFFF) {
            HashUnit(hash, static_cast<uint16_t>(0xD800 + ((c - 0x10000) >> 10)));
            HashUnit(hash, static_cast<uint16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
        } else {
            HashUnit(hash, static_cast<uint16_t>(c));
        }
    }
    const auto id = static_cast<int64_t>(hash);
    // INT64_MIN has no positive counterpart, so negating it would overflow; it is returned as it
    // is.
    return id == INT64_MIN ? id : (id < 0 ? -id : id);
}

AudioDevice::AudioDevice(int32_t type) : AudioDevice(kDefaultName, type) {}

// Id is declared before Name and so is initialised first, which lets it hash name before the move
// empties it.
AudioDevice::AudioDevice(std::wstring name, int32_t type)
    : Id(AudioDeviceId(name)), Name(std::move(name)), DeviceType(type) {}

void AudioDevice::ToJson(JSON::Value& target) const {
    target.Reset();
    target.Item(L"Id").SetInt64(Id);
    target.Item(L"Name").SetString(Name);
    target.Item(L"DeviceType").SetString(TypeName(DeviceType));
}

bool AudioDevice::FromJson(const JSON::Value& source) {
    // Id is taken as stored and not recomputed from Name.
    Id = source.GetInt64(L"Id", 0);
    Name = source.GetString(L"Name", L"");
    const std::wstring type = source.GetString(L"DeviceType", L"");
    DeviceType = type == L"InputDevice" ? InputDevice : (type == L"OutputDevice" ? OutputDevice : Undefined);
    return true;
}

} // namespace Media
