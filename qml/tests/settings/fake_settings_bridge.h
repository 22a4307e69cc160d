#pragma once

#include "settings/settings.h"
#include "support/fixed_device_hints.h"

#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QVariantList>

namespace QmlSettingsFakes {

// Stands in for the QML bridge on the settings page: the real settings object, a second settings
// object playing the store, status texts the tests set, a fixed device list, and counts of the
// writes and resets. GUI thread only.
class FakeSettingsBridge final : public QObject {
    Q_OBJECT
    Q_PROPERTY(BrvDesktop::Ui::Settings* settings READ settings CONSTANT)
    Q_PROPERTY(BrvDesktop::Ui::Settings* stored READ stored CONSTANT)
    Q_PROPERTY(QString activeServer MEMBER _activeServer NOTIFY activeServerChanged)
    Q_PROPERTY(QString connectionState MEMBER _connectionState NOTIFY connectionStateChanged)
    Q_PROPERTY(QString audioDevicesState MEMBER _audioDevicesState NOTIFY audioDevicesStateChanged)
    Q_PROPERTY(QString rtpStreamState MEMBER _rtpStreamState NOTIFY rtpStreamStateChanged)
    Q_PROPERTY(int writeCount READ writeCount NOTIFY writeCountChanged)
    Q_PROPERTY(int resetCount READ resetCount NOTIFY resetCountChanged)

public:
    explicit FakeSettingsBridge(QObject* parent);

    BrvDesktop::Ui::Settings* settings() { return &_settings; }
    BrvDesktop::Ui::Settings* stored() { return &_stored; }
    int writeCount() const { return _writeCount; }
    int resetCount() const { return _resetCount; }

    // Copies the settings into the store and clears both modified flags.
    Q_INVOKABLE void writeSettingsToStorage();
    // Disables the settings, then, after the current event, loads the stored values and enables them.
    Q_INVOKABLE void resetSettingsFromStorage();
    Q_INVOKABLE QVariantList getInputAudioDevices() const;
    Q_INVOKABLE QVariantList getOutputAudioDevices() const;
    Q_INVOKABLE QString thirdPartyLicenseLgplV3() const;
    Q_INVOKABLE QString qtVersionDetails() const;

    // A fresh store with known values, loaded into the settings; counts and status texts cleared.
    Q_INVOKABLE void RestartForTest();

signals:
    void activeServerChanged();
    void connectionStateChanged();
    void audioDevicesStateChanged();
    void rtpStreamStateChanged();
    void writeCountChanged();
    void resetCountChanged();

private:
    static void _Copy(const BrvDesktop::Ui::Settings& from, BrvDesktop::Ui::Settings& to);

    mutable test::FixedDeviceHints _deviceHints;
    BrvDesktop::Ui::Settings _settings;
    BrvDesktop::Ui::Settings _stored;
    QString _activeServer;
    QString _connectionState;
    QString _audioDevicesState;
    QString _rtpStreamState;
    int _writeCount = 0;
    int _resetCount = 0;
};

} // namespace QmlSettingsFakes
