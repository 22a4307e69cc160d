#pragma once

#include "records/desktop_config.h"
#include "records/user_preferences.h"

#include <QObject>
#include <QRegularExpressionValidator>
#include <QString>
#include <QVariantList>
#include <memory>

namespace Media {
class IDeviceHintSource;
}

namespace BrvDesktop {
namespace Ui {

// The editable copy of the operator's settings that the settings pages bind to: the configuration,
// the two audio devices and the interface language, with validation of what is typed and a modified
// flag. Held by the QML bridge and used only on the GUI thread; it never writes the store itself.
class Settings : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString clientUniq READ clientUniq NOTIFY clientUniqChanged)
    Q_PROPERTY(QString clientName READ clientName WRITE setClientName NOTIFY clientNameChanged)
    Q_PROPERTY(QString abonentUniq READ abonentUniq NOTIFY abonentUniqChanged)
    Q_PROPERTY(QString abonentName READ abonentName WRITE setAbonentName NOTIFY abonentNameChanged)
    Q_PROPERTY(
        QString serverIpAddrA1 READ serverIpAddrA1 WRITE setServerIpAddrA1 NOTIFY serverIpAddrA1Changed)
    Q_PROPERTY(
        QString serverIpAddrA2 READ serverIpAddrA2 WRITE setServerIpAddrA2 NOTIFY serverIpAddrA2Changed)
    Q_PROPERTY(
        int serverJsonPortA READ serverJsonPortA WRITE setServerJsonPortA NOTIFY serverJsonPortAChanged)
    Q_PROPERTY(
        QString serverIpAddrB1 READ serverIpAddrB1 WRITE setServerIpAddrB1 NOTIFY serverIpAddrB1Changed)
    Q_PROPERTY(
        QString serverIpAddrB2 READ serverIpAddrB2 WRITE setServerIpAddrB2 NOTIFY serverIpAddrB2Changed)
    Q_PROPERTY(
        int serverJsonPortB READ serverJsonPortB WRITE setServerJsonPortB NOTIFY serverJsonPortBChanged)
    Q_PROPERTY(
        QString desktopIpAddr1 READ desktopIpAddr1 WRITE setDesktopIpAddr1 NOTIFY desktopIpAddr1Changed)
    Q_PROPERTY(
        QString desktopIpAddr2 READ desktopIpAddr2 WRITE setDesktopIpAddr2 NOTIFY desktopIpAddr2Changed)
    Q_PROPERTY(int desktopRtpPort READ desktopRtpPort WRITE setDesktopRtpPort NOTIFY desktopRtpPortChanged)
    Q_PROPERTY(int recordQueueSizeMs READ recordQueueSizeMs WRITE setRecordQueueSizeMs NOTIFY
                   recordQueueSizeMsChanged)
    Q_PROPERTY(int playbackQueueSizeMs READ playbackQueueSizeMs WRITE setPlaybackQueueSizeMs NOTIFY
                   playbackQueueSizeMsChanged)
    Q_PROPERTY(bool echoCancellerEnabled READ echoCancellerEnabled WRITE setEchoCancellerEnabled NOTIFY
                   echoCancellerEnabledChanged)
    Q_PROPERTY(QString audioInputId READ audioInputId WRITE setAudioInputId NOTIFY audioInputIdChanged)
    Q_PROPERTY(QString audioOutputId READ audioOutputId WRITE setAudioOutputId NOTIFY audioOutputIdChanged)
    Q_PROPERTY(int uiLanguage READ uiLanguage WRITE setUiLanguage NOTIFY uiLanguageChanged)
    Q_PROPERTY(QString buildRelease READ buildRelease NOTIFY buildReleaseChanged)
    Q_PROPERTY(QString buildDate READ buildDate NOTIFY buildDateChanged)
    Q_PROPERTY(QString buildFullInfo READ buildFullInfo NOTIFY buildFullInfoChanged)
    Q_PROPERTY(bool modified READ modified NOTIFY modifiedChanged)
    Q_PROPERTY(bool enabled READ enabled WRITE setEnabled NOTIFY enabledChanged)

public:
    // Highest accepted port: 65353 on purpose.
    static constexpr uint32_t kMaxPort = 65353;
    static constexpr uint32_t kMaxQueueSizeMs = 9999;

    explicit Settings(QObject* parent = nullptr);
    ~Settings() override;

    QString clientUniq() const { return _clientUniq; }
    QString clientName() const { return _clientName; }
    QString abonentUniq() const { return _abonentUniq; }
    QString abonentName() const { return _abonentName; }
    QString serverIpAddrA1() const { return _serverIpAddrA1; }
    QString serverIpAddrA2() const { return _serverIpAddrA2; }
    int serverJsonPortA() const { return _serverJsonPortA; }
    QString serverIpAddrB1() const { return _serverIpAddrB1; }
    QString serverIpAddrB2() const { return _serverIpAddrB2; }
    int serverJsonPortB() const { return _serverJsonPortB; }
    QString desktopIpAddr1() const { return _desktopIpAddr1; }
    QString desktopIpAddr2() const { return _desktopIpAddr2; }
    int desktopRtpPort() const { return _desktopRtpPort; }
    int recordQueueSizeMs() const { return _recordQueueSizeMs; }
    int playbackQueueSizeMs() const { return _playbackQueueSizeMs; }
    bool echoCancellerEnabled() const { return _echoCancellerEnabled; }
    QString audioInputId() const { return _audioInputId; }
    QString audioOutputId() const { return _audioOutputId; }
    int uiLanguage() const { return _uiLanguage; }
    QString buildRelease() const { return _buildRelease; }
    QString buildDate() const { return _buildDate; }
    QString buildFullInfo() const { return _buildFullInfo; }
    bool modified() const { return _configModified || _userPreferencesModified; }
    bool configModified() const { return _configModified; }
    bool userPreferencesModified() const { return _userPreferencesModified; }
    bool enabled() const { return _enabled; }

    // {"langNo", "langName"} for each listed language, named in the language uiLanguage holds; empty
    // for a uiLanguage without names.
    Q_INVOKABLE QVariantList getLanguages() const;

    // Replace the fields of the group with the record's (no validation) without counting as an edit,
    // and clear the group's modified flag.
    void loadDesktopConfig(const DesktopConfig& record);
    void loadUserPreferences(const UserPreferences& record);
    std::shared_ptr<DesktopConfigValue> makeDesktopConfig() const;
    // A device id that is 0, not a number or not among the current devices gives the "Default" device.
    std::shared_ptr<UserPreferencesValue> makeUserPreferences() const;

    // Where the device lists come from; the sound system unless a test gives another. The source
    // must outlive this object.
    void SetDeviceHintSourceForTest(Media::IDeviceHintSource* source) { _deviceHints = source; }

public slots:
    void setClientName(const QString& value);
    void setAbonentName(const QString& value);
    void setServerIpAddrA1(const QString& value);
    void setServerIpAddrA2(const QString& value);
    void setServerJsonPortA(int value);
    void setServerIpAddrB1(const QString& value);
    void setServerIpAddrB2(const QString& value);
    void setServerJsonPortB(int value);
    void setDesktopIpAddr1(const QString& value);
    void setDesktopIpAddr2(const QString& value);
    void setDesktopRtpPort(int value);
    void setRecordQueueSizeMs(int value);
    void setPlaybackQueueSizeMs(int value);
    void setEchoCancellerEnabled(bool value);
    void setAudioInputId(const QString& value);
    void setAudioOutputId(const QString& value);
    void setUiLanguage(int value);
    void setConfigModified(bool value);
    void setUserPreferencesModified(bool value);
    void setEnabled(bool value);

signals:
    void clientUniqChanged();
    void clientNameChanged();
    void abonentUniqChanged();
    void abonentNameChanged();
    void serverIpAddrA1Changed();
    void serverIpAddrA2Changed();
    void serverJsonPortAChanged();
    void serverIpAddrB1Changed();
    void serverIpAddrB2Changed();
    void serverJsonPortBChanged();
    void desktopIpAddr1Changed();
    void desktopIpAddr2Changed();
    void desktopRtpPortChanged();
    void recordQueueSizeMsChanged();
    void playbackQueueSizeMsChanged();
    void echoCancellerEnabledChanged();
    void audioInputIdChanged();
    void audioOutputIdChanged();
    void uiLanguageChanged();
    void buildReleaseChanged();
    void buildDateChanged();
    void buildFullInfoChanged();
    void modifiedChanged();
    void enabledChanged();

private slots:
    void _onConfigFieldChanged();
    void _onUserPreferencesFieldChanged();

private:
    using Signal = void (Settings::*)();

    void _setIpAddress(QString& field, const QString& value, Signal changed);
    void _setLimited(int& field, int value, uint32_t limit, Signal changed);
    // Marks the group edited; emits modifiedChanged when modified rises while changes are tracked.
    void _markEdited(bool& groupFlag);
    void _setGroupModified(bool& groupFlag, bool value);
    // Clears the group's flag after a load; emits modifiedChanged when modified falls.
    void _endLoad(bool& groupFlag);
    void _connectGroups();

    QString _clientUniq;
    QString _clientName;
    QString _abonentUniq;
    QString _abonentName;
    QString _serverIpAddrA1;
    QString _serverIpAddrA2;
    int _serverJsonPortA = 0;
    QString _serverIpAddrB1;
    QString _serverIpAddrB2;
    int _serverJsonPortB = 0;
    QString _desktopIpAddr1;
    QString _desktopIpAddr2;
    int _desktopRtpPort = 0;
    int _recordQueueSizeMs = 0;
    int _playbackQueueSizeMs = 0;
    bool _echoCancellerEnabled = false;
    QString _audioInputId;
    QString _audioOutputId;
    int _uiLanguage = 0;
    QString _buildRelease;
    QString _buildDate;
    QString _buildFullInfo;
    bool _configModified = false;
    bool _userPreferencesModified = false;
    bool _trackChanges = true;
    bool _enabled = true;
    QRegularExpressionValidator _ipValidator;
    Media::IDeviceHintSource* _deviceHints;
};

} // namespace Ui
} // namespace BrvDesktop
