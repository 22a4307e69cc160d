/*
 * Two real settings objects play the page's copy and the store, and values cross between them
 * through _Copy. A write copies page to store at once; a reset copies store to page in a later
 * event, with the page's settings disabled in between. RestartForTest, which also ends the
 * constructor, puts both sides on the same known values.
 */
#include "fake_settings_bridge.h"

#include "bridge/audio_device_list.h"
#include "records/desktop_config.h"
#include "records/user_preferences.h"

#include <QtCore/QMetaObject>
#include <vector>

namespace QmlSettingsFakes {
namespace {

const std::vector<Media::DeviceHint> kDevices = {
    {L"Headset", true, true},
    {L"Microphone", true, false},
    {L"Speakers", false, true},
};

// The addresses all differ, so one that ends up in another's field is noticed; the two server
// ports share one default, as do the two queue sizes.
BrvDesktop::DesktopConfig KnownConfig() {
    BrvDesktop::DesktopConfig config;
    config.ClientUniq = L"client-uniq-1";
    config.ClientName = L"desk-1";
    config.AbonentUniq = L"abonent-uniq-1";
    config.AbonentName = L"operator@desk-1";
    config.ServerIpAddrA1 = L"10.0.1.1";
    config.ServerIpAddrA2 = L"10.0.2.1";
    config.ServerJsonPortA = BrvDesktop::DesktopConfig::kDefaultJsonPort;
    config.ServerIpAddrB1 = L"10.0.1.2";
    config.ServerIpAddrB2 = L"10.0.2.2";
    config.ServerJsonPortB = BrvDesktop::DesktopConfig::kDefaultJsonPort;
    config.DesktopIpAddr1 = L"10.0.1.10";
    config.DesktopIpAddr2 = L"10.0.2.10";
    config.DesktopRtpPort = BrvDesktop::DesktopConfig::kDefaultRtpPort;
    config.RecordQueueSizeMs = BrvDesktop::DesktopConfig::kDefaultQueueSizeMs;
    config.PlaybackQueueSizeMs = BrvDesktop::DesktopConfig::kDefaultQueueSizeMs;
    config.EchoCancellerEnabled = false;
    return config;
}

} // namespace

FakeSettingsBridge::FakeSettingsBridge(QObject* parent) : QObject(parent), _deviceHints(kDevices) {
    // Both objects get the address of one member, which is declared ahead of them and so is
    // destroyed after them.
    _settings.SetDeviceHintSourceForTest(&_deviceHints);
    _stored.SetDeviceHintSourceForTest(&_deviceHints);
    RestartForTest();
}

void FakeSettingsBridge::_Copy(const BrvDesktop::Ui::Settings& from, BrvDesktop::Ui::Settings& to) {
    to.loadDesktopConfig(*from.makeDesktopConfig());
    to.loadUserPreferences(*from.makeUserPreferences());
}

void FakeSettingsBridge::writeSettingsToStorage() {
    _Copy(_settings, _stored);
    _settings.setConfigModified(false);
    _settings.setUserPreferencesModified(false);
    ++_writeCount;
    emit writeCountChanged();
}

void FakeSettingsBridge::resetSettingsFromStorage() {
    _settings.setEnabled(false);
    ++_resetCount;
    emit resetCountChanged();
    // Queued, so the caller returns with the settings disabled and the old values in place; a test
    // must let the event loop run before it checks the result. With this as the context object, Qt
    // drops the call if the bridge is destroyed first.
    QMetaObject::invokeMethod(
        this,
        [this] {
            _Copy(_stored, _settings);
            _settings.setEnabled(true);
        },
        Qt::QueuedConnection);
}

QVariantList FakeSettingsBridge::getInputAudioDevices() const {
    return BrvDesktop::AudioDeviceList(true, _deviceHints);
}

QVariantList FakeSettingsBridge::getOutputAudioDevices() const {
    return BrvDesktop::AudioDeviceList(false, _deviceHints);
}

QString FakeSettingsBridge::thirdPartyLicenseLgplV3() const {
    return QStringLiteral("<h3>GNU LESSER GENERAL PUBLIC LICENSE</h3><p>Version 3, 29 June 2007</p>");
}

QString FakeSettingsBridge::qtVersionDetails() const {
    return QStringLiteral("compiled against: 5.15.1, run-time: 5.15.1");
}

void FakeSettingsBridge::RestartForTest() {
    _stored.loadDesktopConfig(KnownConfig());
    _stored.loadUserPreferences(BrvDesktop::UserPreferences{});
    _Copy(_stored, _settings);
    _settings.setEnabled(true);
    _activeServer.clear();
    _connectionState.clear();
    _audioDevicesState.clear();
    _rtpStreamState.clear();
    // The members were assigned directly, which emits nothing, so bindings learn of the change
    // here.
    emit activeServerChanged();
    emit connectionStateChanged();
    emit audioDevicesStateChanged();
    emit rtpStreamStateChanged();
    _writeCount = 0;
    _resetCount = 0;
    emit writeCountChanged();
    emit resetCountChanged();
}

} // namespace QmlSettingsFakes
