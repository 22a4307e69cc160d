#pragma once

#include "gui/gui_thread_queue.h"
#include "records/abonents_local_data.h"
#include "records/desktop_config.h"
#include "records/small_records.h"
#include "records/user_preferences.h"
#include "settings/settings.h"

#include <QObject>
#include <QString>
#include <QVariantList>
#include <functional>
#include <memory>
#include <vector>

namespace Media {
class IDeviceHintSource;
}

namespace BrvDesktop {

class DesktopBrain;

// What the window reads and changes of the desktop's state: the settings object, the mute switches,
// the window geometry, the connection, device and stream status texts. Lives on the GUI thread; the
// push operations may be called from any thread and only queue to it. Store writes and event 6 are
// posted to the hub. The brain must outlive the bridge and be stopped before the bridge goes, so that
// no posted function that uses the bridge is left.
class QmlBridge : public QObject {
    Q_OBJECT
    Q_PROPERTY(Ui::Settings* settings READ settings NOTIFY settingsChanged)
    Q_PROPERTY(bool inputMuted READ inputMuted WRITE setInputMuted NOTIFY inputMutedChanged)
    Q_PROPERTY(bool outputMuted READ outputMuted WRITE setOutputMuted NOTIFY outputMutedChanged)
    Q_PROPERTY(int appWindowX READ appWindowX WRITE setAppWindowX NOTIFY appWindowXChanged)
    Q_PROPERTY(int appWindowY READ appWindowY WRITE setAppWindowY NOTIFY appWindowYChanged)
    Q_PROPERTY(int appWindowWidth READ appWindowWidth WRITE setAppWindowWidth NOTIFY appWindowWidthChanged)
    Q_PROPERTY(
        int appWindowHeight READ appWindowHeight WRITE setAppWindowHeight NOTIFY appWindowHeightChanged)
    Q_PROPERTY(bool connectedToServer READ connectedToServer NOTIFY connectedToServerChanged)
    Q_PROPERTY(QString activeServer READ activeServer NOTIFY activeServerChanged)
    Q_PROPERTY(bool enabled READ enabled NOTIFY enabledChanged)
    Q_PROPERTY(bool rtpInputStreamActive READ rtpInputStreamActive NOTIFY rtpInputStreamActiveChanged)
    Q_PROPERTY(QString connectionState READ connectionState NOTIFY connectionStateChanged)
    Q_PROPERTY(QString audioDevicesState READ audioDevicesState NOTIFY audioDevicesStateChanged)
    Q_PROPERTY(QString rtpStreamState READ rtpStreamState NOTIFY rtpStreamStateChanged)

public:
    explicit QmlBridge(DesktopBrain* brain);
    ~QmlBridge() override;

    Ui::Settings* settings() { return &_settings; }
    bool inputMuted() const { return _inputMuted; }
    bool outputMuted() const { return _outputMuted; }
    int appWindowX() const { return _appWindowX; }
    int appWindowY() const { return _appWindowY; }
    int appWindowWidth() const { return _appWindowWidth; }
    int appWindowHeight() const { return _appWindowHeight; }
    bool connectedToServer() const { return _connectedToServer; }
    QString activeServer() const { return _activeServer; }
    bool enabled() const { return _enabled; }
    bool rtpInputStreamActive() const { return _rtpInputStreamActive; }
    QString connectionState() const { return _connectionState; }
    QString audioDevicesState() const { return _audioDevicesState; }
    QString rtpStreamState() const { return _rtpStreamState; }

    // Discards the settings page's edits: disables the settings until the stored records are back.
    Q_INVOKABLE void resetSettingsFromStorage();
    // Stores the settings' records that differ from the stored ones and clears both modified flags.
    Q_INVOKABLE void writeSettingsToStorage();
    // Posts event 6; voiceState holds the cell's wanted own state (LocalTalk, LocalListen bits).
    Q_INVOKABLE void requestNewSelfIntercomState(const QString& abonent_id, int abonent_type,
                                                 int voice_state);
    // {"name", "id" (decimal text)} per device, "Default" first.
    Q_INVOKABLE QVariantList getInputAudioDevices() const;
    Q_INVOKABLE QVariantList getOutputAudioDevices() const;
    Q_INVOKABLE QString thirdPartyLicenseLgplV3() const { return _licenseText; }
    Q_INVOKABLE QString qtVersionDetails() const;

    // Any thread: queue the record onto the bridge and the settings on the GUI thread.
    void pushDesktopConfig(std::shared_ptr<const DesktopConfigValue> record);
    void pushUserPreferences(std::shared_ptr<const UserPreferencesValue> record);
    void pushAudioConfig(std::shared_ptr<const AudioConfigValue> record);
    void pushAppWindowProperties(std::shared_ptr<const AppWindowPropertiesValue> record);

    // Posted to the hub without waiting; the record is not changed afterwards.
    void writeAbonentsLocalDataToStorage(std::shared_ptr<const AbonentsLocalDataValue> record);
    // Stores the geometry on the hub thread and waits until it is stored.
    void writeAppWindowPropertiesToStorage();
    void writeAudioConfigToStorage();

    // Where the device lists come from; the source must outlive the bridge.
    void SetDeviceHintSourceForTest(Media::IDeviceHintSource* source);

public slots:
    void setInputMuted(bool muted);
    void setOutputMuted(bool muted);
    void setAppWindowX(int value);
    void setAppWindowY(int value);
    void setAppWindowWidth(int value);
    void setAppWindowHeight(int value);
    void setConnectedToServer(bool connected);
    void setActiveServer(const QString& server);
    void setEnabled(bool enabled);
    void setRtpInputStreamActive(bool active);
    void setConnectionState(bool connected, bool active);
    void setAudioDevicesState(bool input_dev_open, bool output_dev_open);
    void setRtpStreamState(bool stream_active);

signals:
    void settingsChanged();
    void inputMutedChanged();
    void outputMutedChanged();
    void appWindowXChanged();
    void appWindowYChanged();
    void appWindowWidthChanged();
    void appWindowHeightChanged();
    void connectedToServerChanged();
    void activeServerChanged();
    void enabledChanged();
    void rtpInputStreamActiveChanged();
    void connectionStateChanged();
    void audioDevicesStateChanged();
    void rtpStreamStateChanged();

private:
    void _loadLicenseText();
    void _applyAudioConfig(const AudioConfig& record);
    void _applyAppWindowProperties(const AppWindowProperties& record);

    DesktopBrain* const _brain;
    Ui::Settings _settings;
    bool _inputMuted = false;
    bool _outputMuted = false;
    int _appWindowX;
    int _appWindowY;
    int _appWindowWidth;
    int _appWindowHeight;
    bool _connectedToServer = false;
    QString _activeServer;
    bool _enabled = false;
    bool _rtpInputStreamActive = false;
    QString _connectionState;
    QString _audioDevicesState;
    QString _rtpStreamState;
    QString _licenseText;
    Media::IDeviceHintSource* _deviceHints;
    // Pushes from the hub thread reach the GUI thread through it, in order.
    GuiThreadQueue _guiThread;
};

} // namespace BrvDesktop
