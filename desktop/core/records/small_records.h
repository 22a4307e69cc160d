/*
 * Declares two flat records and wraps each as a store value with its own type id and key.
 */
#pragma once

#include "storage/value.h"

#include <cstdint>
#include <string>

namespace BrvDesktop {

// The two mute switches.
struct AudioConfig {
    bool InputMuted = false;
    bool OutputMuted = false;

    void ToJson(JSON::Value& target) const;
    bool FromJson(const JSON::Value& source);
    friend bool operator==(const AudioConfig&, const AudioConfig&) = default;
};

// The main window's position and size in pixels.
struct AppWindowProperties {
    // On a fresh record these values also stand in for members that FromJson does not find.
    int32_t X = 100;
    int32_t Y = 100;
    int32_t Width = 1200;
    int32_t Height = 800;

    void ToJson(JSON::Value& target) const;
    bool FromJson(const JSON::Value& source);
    // A new field joins this comparison by itself but has to be added to ToJson and FromJson by
    // hand.
    friend bool operator==(const AppWindowProperties&, const AppWindowProperties&) = default;
};

// Named arrays are needed here because a string literal cannot be a template argument of
// Storage::Value.
inline constexpr wchar_t AudioConfigTypeId[] = L"AudioConfig";
inline constexpr wchar_t AppWindowPropertiesTypeId[] = L"AppWindowProperties";
const std::wstring& AudioConfigKey();
const std::wstring& AppWindowPropertiesKey();
using AudioConfigValue = Storage::Value<AudioConfig, AudioConfigTypeId>;
using AppWindowPropertiesValue = Storage::Value<AppWindowProperties, AppWindowPropertiesTypeId>;

} // namespace BrvDesktop
