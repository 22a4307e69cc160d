#pragma once

#include "media/audio_device.h"
#include "storage/value.h"

#include <cstdint>
#include <string>

namespace BrvDesktop {

// The interface language.
enum Language : int32_t { English = 0, Russian = 1 };
// "en_US", "ru_RU"; empty for a value outside the table.
const std::wstring& LanguageToString(int32_t language);
// 0 for a name outside the table.
int32_t LanguageFromString(const std::wstring& name);

// The operator's capture and playback devices and interface language.
struct UserPreferences {
    Media::AudioDevice InputAudioDevice{Media::InputDevice};
    Media::AudioDevice OutputAudioDevice{Media::OutputDevice};
    int32_t Language = English;

    void ToJson(JSON::Value& target) const;
    bool FromJson(const JSON::Value& source);
    friend bool operator==(const UserPreferences&, const UserPreferences&) = default;
};

inline constexpr wchar_t UserPreferencesTypeId[] = L"UserPreferences";
const std::wstring& UserPreferencesKey();
using UserPreferencesValue = Storage::Value<UserPreferences, UserPreferencesTypeId>;

} // namespace BrvDesktop
