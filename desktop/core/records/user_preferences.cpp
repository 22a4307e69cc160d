/*
 * Converts the operator's audio device choices and language to and from JSON. The language is
 * stored as a locale name taken from one table that serves both directions, so a new language
 * needs only one more pair there.
 */
#include "records/user_preferences.h"

#include "cmn/enum_names.h"
#include "json/value.h"

namespace BrvDesktop {
namespace {

const cmn::EnumNames& LanguageNames() {
    static const cmn::EnumNames names{{English, L"en_US"}, {Russian, L"ru_RU"}};
    return names;
}
// Builds the table during static initialisation rather than at the first lookup.
[[maybe_unused]] const bool kLanguageNamesBuilt = (LanguageNames(), true);

} // namespace

const std::wstring& LanguageToString(int32_t language) {
    return LanguageNames().ToString(language);
}
int32_t LanguageFromString(const std::wstring& name) {
    return LanguageNames().FromString(name);
}

const std::wstring& UserPreferencesKey() {
    static const std::wstring key = L"UserPreferences0";
    return key;
}

void UserPreferences::ToJson(JSON::Value& t) const {
    InputAudioDevice.ToJson(t.Item(L"InputAudioDevice"));
    OutputAudioDevice.ToJson(t.Item(L"OutputAudioDevice"));
    t.Item(L"Language").SetString(LanguageToString(Language));
}

bool UserPreferences::FromJson(const JSON::Value& s) {
    // A missing device is read from an empty value, so the device's own FromJson runs in either
    // case.
    InputAudioDevice.FromJson(s.GetValue(L"InputAudioDevice", JSON::Value()));
    OutputAudioDevice.FromJson(s.GetValue(L"OutputAudioDevice", JSON::Value()));
    // A missing language selects English, even if the record held Russian before.
    Language = LanguageFromString(s.GetString(L"Language", L"en_US"));
    return true;
}

} // namespace BrvDesktop
