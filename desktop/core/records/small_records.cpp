/*
 * Supplies the store keys and the JSON conversion of the two small records. Each key is built on
 * its first use, so static initialisers elsewhere may ask for it too.
 */
#include "records/small_records.h"

#include "json/value.h"

namespace BrvDesktop {

const std::wstring& AudioConfigKey() {
    static const std::wstring key = L"AudioConfig0";
    return key;
}

const std::wstring& AppWindowPropertiesKey() {
    static const std::wstring key = L"AppWindowProperties0";
    return key;
}

void AudioConfig::ToJson(JSON::Value& t) const {
    t.Item(L"InputMuted").SetBool(InputMuted);
    t.Item(L"OutputMuted").SetBool(OutputMuted);
}

// A missing switch keeps its present value: {"InputMuted": true} read into a default record mutes
// the input only.
bool AudioConfig::FromJson(const JSON::Value& s) {
    InputMuted = s.GetBool(L"InputMuted", InputMuted);
    OutputMuted = s.GetBool(L"OutputMuted", OutputMuted);
    return true;
}

void AppWindowProperties::ToJson(JSON::Value& t) const {
    t.Item(L"X").SetInt(X);
    t.Item(L"Y").SetInt(Y);
    t.Item(L"Width").SetInt(Width);
    t.Item(L"Height").SetInt(Height);
}

// Reading {"X": 40} into a default record gives 40, 100, 1200 and 800.
bool AppWindowProperties::FromJson(const JSON::Value& s) {
    X = s.GetInt(L"X", X);
    Y = s.GetInt(L"Y", Y);
    Width = s.GetInt(L"Width", Width);
    Height = s.GetInt(L"Height", Height);
    return true;
}

} // namespace BrvDesktop
