/*
 * Checks the settings object behind the user interface: which typed values its setters accept,
 * which signals they raise, and how it is filled from and turned back into a configuration and
 * user preferences. Tests usually load a fixed configuration first, then attach signal spies, make
 * an edit or a second load, and compare the field, the signal counts and the modified state. That
 * state combines two separate flags, one for the configuration and one for the preferences, and
 * several tests follow how edits and loads move it. Tables carry the limits, address texts,
 * languages and device ids.
 */
#include "settings/settings.h"

#include "support/fixed_device_hints.h"
#include "support/qt_print.h"

#include <QSignalSpy>
#include <gtest/gtest.h>
#include <ostream>
#include <string>

namespace {

using BrvDesktop::DesktopConfig;
using BrvDesktop::UserPreferences;
using BrvDesktop::Ui::Settings;

DesktopConfig StoredConfig() {
    DesktopConfig c;
    c.ClientUniq = L"#0A1B2C3D";
    c.ClientName = L"desk";
    c.AbonentUniq = L"#0A1B2C3D.00";
    c.AbonentName = L"operator@desk";
    c.ServerIpAddrA1 = L"127.0.0.1";
    c.ServerIpAddrA2 = L"127.0.1.1";
    c.ServerIpAddrB1 = L"127.0.0.4";
    c.ServerIpAddrB2 = L"127.0.1.4";
    c.ServerJsonPortA = 15351;
    c.ServerJsonPortB = 15351;
    c.DesktopIpAddr1 = L"127.0.0.2";
    c.DesktopIpAddr2 = L"127.0.1.2";
    c.DesktopRtpPort = 6799;
    c.RecordQueueSizeMs = 100;
    c.PlaybackQueueSizeMs = 100;
    return c;
}

// Settings loaded from a stored configuration, so that nothing counts as edited yet.
class SettingsTest : public testing::Test {
protected:
    SettingsTest() { settings.loadDesktopConfig(StoredConfig()); }

    Settings settings;
};

// Holds pointers to the setter, getter and signal of one number field, so a single test body
// covers them all. The last member tells whether the value is accepted.
struct LimitedCase {
    const char* name;
    void (Settings::*set)(int);
    int (Settings::*get)() const;
    void (Settings::*changed)();
    int value;
    bool stored;
};

void PrintTo(const LimitedCase& c, std::ostream* os) {
    *os << c.name << "=" << c.value;
}

class SettingsLimitTest : public SettingsTest, public testing::WithParamInterface<LimitedCase> {};

TEST_P(SettingsLimitTest, StoresWithinLimitAndSignalsAlways) {
    const LimitedCase& c = GetParam();
    const int before = (settings.*c.get)();
    // A spy counts from its construction on, so both must exist before the setter is called, and
    // after the load in the fixture.
    QSignalSpy changed(&settings, c.changed);
    QSignalSpy modified(&settings, &Settings::modifiedChanged);
    (settings.*c.set)(c.value);
    // A refused number leaves the old one in place, but the field's signal still fires. A view
    // bound to the field therefore reads the kept value again and drops the refused text.
    EXPECT_EQ((settings.*c.get)(), c.stored ? c.value : before);
    EXPECT_EQ(changed.count(), 1);
    // Even a refused value counts as an edit.
    EXPECT_TRUE(settings.modified());
    EXPECT_EQ(modified.count(), 1);
}

// Expands one field into the first four members of a case: its name as text, the setter, the
// getter and the signal. The setter is a separate argument because the preprocessor can't
// capitalise the first letter of the field name.
#define LIMITED(field, setter) #field, &Settings::setter, &Settings::field, &Settings::field##Changed

// Each value must differ from the stored one, since setting an equal number raises no signal and
// the test expects exactly one. The queue sizes show the edges: 0 and 9999 are stored, 10000 and
// -5 refused.
INSTANTIATE_TEST_SUITE_P(
    Table, SettingsLimitTest,
    testing::Values(LimitedCase{LIMITED(serverJsonPortA, setServerJsonPortA), 65353, true},
                    LimitedCase{LIMITED(serverJsonPortA, setServerJsonPortA), 65354, false},
                    LimitedCase{LIMITED(serverJsonPortA, setServerJsonPortA), 65535, false},
                    LimitedCase{LIMITED(serverJsonPortA, setServerJsonPortA), -1, false},
                    LimitedCase{LIMITED(serverJsonPortA, setServerJsonPortA), 0, true},
                    LimitedCase{LIMITED(serverJsonPortB, setServerJsonPortB), 65353, true},
                    LimitedCase{LIMITED(serverJsonPortB, setServerJsonPortB), 65354, false},
                    LimitedCase{LIMITED(desktopRtpPort, setDesktopRtpPort), 1, true},
                    LimitedCase{LIMITED(desktopRtpPort, setDesktopRtpPort), 70000, false},
                    LimitedCase{LIMITED(recordQueueSizeMs, setRecordQueueSizeMs), 0, true},
                    LimitedCase{LIMITED(recordQueueSizeMs, setRecordQueueSizeMs), 9999, true},
                    LimitedCase{LIMITED(recordQueueSizeMs, setRecordQueueSizeMs), 10000, false},
                    LimitedCase{LIMITED(playbackQueueSizeMs, setPlaybackQueueSizeMs), 9999, true},
                    LimitedCase{LIMITED(playbackQueueSizeMs, setPlaybackQueueSizeMs), 10000, false},
                    LimitedCase{LIMITED(playbackQueueSizeMs, setPlaybackQueueSizeMs), -5, false}));

#undef LIMITED

// An equal number is the one case without any effect. Unlike a refused number it neither signals
// nor marks the settings as edited.
TEST_F(SettingsTest, SameNumberEmitsNothing) {
    QSignalSpy changed(&settings, &Settings::serverJsonPortAChanged);
    settings.setServerJsonPortA(15351);
    EXPECT_EQ(changed.count(), 0);
    EXPECT_FALSE(settings.modified());
}

// A null pointer means that the text is refused and the old address stays. An empty string is
// different: it is accepted and clears the field.
struct AddressCase {
    const char* typed;
    const char* stored; // what the field holds afterwards
};

void PrintTo(const AddressCase& c, std::ostream* os) {
    *os << "'" << c.typed << "'";
}

using AddressSetter = void (Settings::*)(const QString&);
using AddressGetter = QString (Settings::*)() const;
using Signal = void (Settings::*)();
// The setter, getter and signal of one address field, so that the same texts can be run through
// all six.
struct AddressField {
    AddressSetter set;
    AddressGetter get;
    Signal changed;
};

const AddressField kAddressFields[] = {
    {&Settings::setServerIpAddrA1, &Settings::serverIpAddrA1, &Settings::serverIpAddrA1Changed},
    {&Settings::setServerIpAddrA2, &Settings::serverIpAddrA2, &Settings::serverIpAddrA2Changed},
    {&Settings::setServerIpAddrB1, &Settings::serverIpAddrB1, &Settings::serverIpAddrB1Changed},
    {&Settings::setServerIpAddrB2, &Settings::serverIpAddrB2, &Settings::serverIpAddrB2Changed},
    {&Settings::setDesktopIpAddr1, &Settings::desktopIpAddr1, &Settings::desktopIpAddr1Changed},
    {&Settings::setDesktopIpAddr2, &Settings::desktopIpAddr2, &Settings::desktopIpAddr2Changed},
};

class SettingsAddressTest : public SettingsTest, public testing::WithParamInterface<AddressCase> {};

TEST_P(SettingsAddressTest, EveryAddressFieldValidatesTheSameWay) {
    const AddressCase& c = GetParam();
    for (const AddressField& field : kAddressFields) {
        // A new object for each field, because the modified flag stays set after the first edit
        // and would make the check pass for the later ones.
        Settings fresh;
        fresh.loadDesktopConfig(StoredConfig());
        const QString before = (fresh.*field.get)();
        QSignalSpy changed(&fresh, field.changed);
        (fresh.*field.set)(QString::fromUtf8(c.typed));
        EXPECT_EQ((fresh.*field.get)(), c.stored ? QString::fromUtf8(c.stored) : before);
        EXPECT_EQ(changed.count(), 1);
        EXPECT_TRUE(fresh.modified());
    }
}

// Surrounding blanks are cut off, while leading zeros stay as typed. Incomplete addresses such as
// "10.0." are accepted, so a half-typed text isn't thrown back. A part above 255, a fifth part,
// letters or a port lead to refusal.
INSTANTIATE_TEST_SUITE_P(
    Table, SettingsAddressTest,
    testing::Values(AddressCase{" 10.0.0.1 ", "10.0.0.1"}, AddressCase{"10.0.0.1", "10.0.0.1"},
                    AddressCase{"010.000.0.01", "010.000.0.01"}, AddressCase{"192.168.1.08", "192.168.1.08"},
                    AddressCase{"10.0.", "10.0."}, AddressCase{"10.1", "10.1"}, AddressCase{"", ""},
                    AddressCase{"10.0.0.256", nullptr}, AddressCase{"1.2.3.4.5", nullptr},
                    AddressCase{"host", nullptr}, AddressCase{"10.0.0.1:80", nullptr}));

TEST_F(SettingsTest, SameAddressTextEmitsNothing) {
    QSignalSpy changed(&settings, &Settings::serverIpAddrA1Changed);
    settings.setServerIpAddrA1(QStringLiteral("127.0.0.1"));
    EXPECT_EQ(changed.count(), 0);
    EXPECT_FALSE(settings.modified());
}

// The overall state is true as long as either flag is, and its signal fires when that result
// changes. Three edits across both groups therefore raise it once. Clearing the configuration flag
// changes nothing yet; clearing the preferences flag as well raises it a second time.
TEST_F(SettingsTest, FirstEditOfEitherGroupRaisesModifiedOnce) {
    QSignalSpy modified(&settings, &Settings::modifiedChanged);
    settings.setClientName(QStringLiteral("other"));
    settings.setAbonentName(QStringLiteral("someone"));
    EXPECT_TRUE(settings.configModified());
    settings.setUiLanguage(1);
    EXPECT_TRUE(settings.userPreferencesModified());
    EXPECT_EQ(modified.count(), 1);

    settings.setConfigModified(false);
    EXPECT_EQ(modified.count(), 1); // preferences still edited
    settings.setUserPreferencesModified(false);
    EXPECT_FALSE(settings.modified());
    EXPECT_EQ(modified.count(), 2);
}

TEST_F(SettingsTest, PlainSetterEmitsOnlyOnChange) {
    QSignalSpy changed(&settings, &Settings::echoCancellerEnabledChanged);
    // The stored configuration leaves the echo canceller off, so the first call sets the value it
    // already has.
    settings.setEchoCancellerEnabled(false);
    EXPECT_EQ(changed.count(), 0);
    settings.setEchoCancellerEnabled(true);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_TRUE(settings.echoCancellerEnabled());
}

// A load compares before it signals. Loading the same configuration again is silent, so views
// aren't refreshed for nothing.
TEST_F(SettingsTest, LoadThatChangesNothingEmitsNothing) {
    QSignalSpy modified(&settings, &Settings::modifiedChanged);
    QSignalSpy name(&settings, &Settings::clientNameChanged);
    settings.loadDesktopConfig(StoredConfig());
    EXPECT_EQ(modified.count(), 0);
    EXPECT_EQ(name.count(), 0);
}

TEST_F(SettingsTest, LoadOfChangedFieldEmitsItAndModifiedOnceAndStaysUnmodified) {
    QSignalSpy modified(&settings, &Settings::modifiedChanged);
    QSignalSpy name(&settings, &Settings::clientNameChanged);
    QSignalSpy port(&settings, &Settings::serverJsonPortBChanged);
    DesktopConfig next = StoredConfig();
    next.ClientName = L"renamed";
    // The setter refuses this number, but a load takes it over unchanged. Code that reads a port
    // from here can't assume that it lies within the setter's limits.
    next.ServerJsonPortB = 70000; // loads are not validated
    settings.loadDesktopConfig(next);
    EXPECT_EQ(name.count(), 1);
    EXPECT_EQ(port.count(), 1);
    // Two fields changed, yet this signal comes once for the whole load, and the state it reports
    // is false both before and after. A listener has to read the state instead of toggling its
    // own.
    EXPECT_EQ(modified.count(), 1);
    EXPECT_FALSE(settings.modified());
    EXPECT_EQ(settings.clientName(), QStringLiteral("renamed"));
    EXPECT_EQ(settings.serverJsonPortB(), 70000);
}

TEST_F(SettingsTest, LoadReplacesEditsAndClearsModified) {
    settings.setClientName(QStringLiteral("typed"));
    ASSERT_TRUE(settings.modified());
    QSignalSpy modified(&settings, &Settings::modifiedChanged);
    // The load overwrites the typed name with the stored one. The state falls from edited to
    // unedited, which accounts for the single signal.
    settings.loadDesktopConfig(StoredConfig());
    EXPECT_EQ(settings.clientName(), QStringLiteral("desk"));
    EXPECT_FALSE(settings.modified());
    EXPECT_EQ(modified.count(), 1);
}

TEST_F(SettingsTest, ConfigLoadLeavesEditedPreferencesModified) {
    settings.setUiLanguage(1);
    QSignalSpy modified(&settings, &Settings::modifiedChanged);
    DesktopConfig next = StoredConfig();
    next.ClientName = L"renamed";
    settings.loadDesktopConfig(next);
    // A configuration load clears its own flag and leaves that of the preferences. The overall
    // state stays true, so no signal is due, although the same renamed client raises one when
    // nothing is being edited.
    EXPECT_TRUE(settings.modified());
    EXPECT_EQ(modified.count(), 0);
}

TEST_F(SettingsTest, PreferencesLoadShowsDeviceIdsAsDecimalText) {
    UserPreferences prefs;
    prefs.InputAudioDevice = Media::AudioDevice(L"Mic", Media::InputDevice);
    prefs.Language = BrvDesktop::Russian;
    settings.loadUserPreferences(prefs);
    EXPECT_EQ(settings.audioInputId(), QString::number(Media::AudioDeviceId(L"Mic")));
    // No output device was set in the preferences, so its id is that of the device named
    // "Default". The ids are derived from the names and shown as decimal text.
    EXPECT_EQ(settings.audioOutputId(), QString::number(Media::AudioDeviceId(L"Default")));
    EXPECT_EQ(settings.uiLanguage(), 1);
    EXPECT_FALSE(settings.modified());
}

TEST_F(SettingsTest, MakesTheConfigurationFromTheFields) {
    settings.setServerIpAddrB1(QStringLiteral("127.0.0.3"));
    settings.setEchoCancellerEnabled(true);
    DesktopConfig expected = StoredConfig();
    expected.ServerIpAddrB1 = L"127.0.0.3";
    expected.EchoCancellerEnabled = true;
    // The returned object is viewed as a plain DesktopConfig so that the comparison covers the
    // configuration fields. Both edits must show up and all the loaded fields must come back
    // unchanged.
    EXPECT_EQ(static_cast<const DesktopConfig&>(*settings.makeDesktopConfig()), expected);
}

// The interface language decides in which language the names are given, not which languages are
// offered.
struct LanguagesCase {
    int uiLanguage;
    std::vector<const char*> names;
};

void PrintTo(const LanguagesCase& c, std::ostream* os) {
    *os << "uiLanguage=" << c.uiLanguage;
}

class SettingsLanguagesTest : public testing::TestWithParam<LanguagesCase> {};

TEST_P(SettingsLanguagesTest, NamesBothLanguagesInTheInterfaceLanguage) {
    Settings settings;
    settings.setUiLanguage(GetParam().uiLanguage);
    const QVariantList languages = settings.getLanguages();
    // Has to stop the test on a mismatch, because the loop uses the same index for the expected
    // names.
    ASSERT_EQ(static_cast<size_t>(languages.size()), GetParam().names.size());
    for (int i = 0; i < languages.size(); ++i) {
        const QVariantMap entry = languages[i].toMap();
        // The number of a language equals its position in the list, so a selected list position
        // can serve directly as the language number.
        EXPECT_EQ(entry.value(QStringLiteral("langNo")).toUInt(), static_cast<uint>(i));
        EXPECT_EQ(entry.value(QStringLiteral("langName")).toString(), QString::fromUtf8(GetParam().names[i]));
    }
}

// With 0 the names are English, with 1 Russian. A number outside these two, above or below, gives
// an empty list instead of falling back to a default language.
INSTANTIATE_TEST_SUITE_P(Table, SettingsLanguagesTest,
                         testing::Values(LanguagesCase{0, {"English", "Russian"}},
                                         LanguagesCase{1, {"Английский", "Русский"}}, LanguagesCase{2, {}},
                                         LanguagesCase{-1, {}}));

struct DeviceCase {
    const char* inputId; // "MIC" and "SPK" stand for the ids of the listed devices
    const char* outputId;
    const wchar_t* inputName;
    const wchar_t* outputName;
};

void PrintTo(const DeviceCase& c, std::ostream* os) {
    *os << "'" << c.inputId << "' '" << c.outputId << "'";
}

class SettingsDevicesTest : public testing::TestWithParam<DeviceCase> {};

// Device ids are computed from the names, so the table uses two placeholders that are replaced
// here. Other text passes through unchanged, which lets the table try malformed ids.
QString IdOf(const char* text) {
    if (std::string(text) == "MIC")
        return QString::number(Media::AudioDeviceId(L"USB Mic"));
    if (std::string(text) == "SPK")
        return QString::number(Media::AudioDeviceId(L"Speakers"));
    return QString::fromUtf8(text);
}

TEST_P(SettingsDevicesTest, FallsBackToDefaultForUnknownIds) {
    const DeviceCase& c = GetParam();
    // A fixed list stands in for the devices of the machine, so the result doesn't depend on the
    // hardware. It is declared before the settings, which hold a pointer to it, and so outlives
    // them.
    test::FixedDeviceHints hints({{L"USB Mic", true, false}, {L"Speakers", false, true}});
    Settings settings;
    settings.SetDeviceHintSourceForTest(&hints);
    settings.setAudioInputId(IdOf(c.inputId));
    settings.setAudioOutputId(IdOf(c.outputId));
    settings.setUiLanguage(1);
    // The ids are turned into device names at this point, against the list set above. The source
    // and both ids must therefore be set before this call.
    const auto prefs = settings.makeUserPreferences();
    EXPECT_EQ(prefs->InputAudioDevice, Media::AudioDevice(c.inputName, Media::InputDevice));
    EXPECT_EQ(prefs->OutputAudioDevice, Media::AudioDevice(c.outputName, Media::OutputDevice));
    EXPECT_EQ(prefs->Language, 1);
}

// Empty text, 0, a negative number, letters and an unlisted id all end at the default device. So
// does a listed device used in the wrong direction, which shows that the lookup considers the
// direction along with the id.
INSTANTIATE_TEST_SUITE_P(
    Table, SettingsDevicesTest,
    testing::Values(DeviceCase{"MIC", "SPK", L"USB Mic", L"Speakers"},
                    DeviceCase{"", "", L"Default", L"Default"}, DeviceCase{"0", "0", L"Default", L"Default"},
                    DeviceCase{"abc", "-5", L"Default", L"Default"},
                    DeviceCase{"SPK", "MIC", L"Default", L"Default"}, // an output id is no input device
                    DeviceCase{"12345", "MIC", L"Default", L"Default"}));

TEST(SettingsBuildInfoTest, ShowsTheBuild) {
    Settings settings;
    EXPECT_EQ(settings.buildRelease(), QStringLiteral("v1.0.0.8"));
    // The date text brings its own leading blank, so it can be appended directly to the release.
    EXPECT_TRUE(settings.buildDate().startsWith(QLatin1Char(' ')));
    EXPECT_TRUE(settings.buildFullInfo().startsWith(QStringLiteral("velarion v1.0.0.8 ")));
    EXPECT_TRUE(settings.enabled());
    // A new object counts as unedited even when nothing was ever loaded into it.
    EXPECT_FALSE(settings.modified());
}

} // namespace
