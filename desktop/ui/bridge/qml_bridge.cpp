/*
 * Keeps the state the window shows and carries it to and from the store. Calls from the window
 * change the fields on the GUI thread; the writers copy them into a fresh record and hand that to
 * the hub, so the hub does not read fields the GUI may be changing. Records from the store come
 * back through the push operations, which queue to the GUI thread and apply the values without
 * writing them again. That one-way path keeps a stored change from causing another write.
 */
#include "bridge/qml_bridge.h"

#include "brain/desktop_brain.h"
#include "bridge/audio_device_list.h"
#include "cmn/dcheck.h"
#include "controller/desktop_events.h"
#include "media/audio_device_lists.h"
#include "settings/assign_and_notify.h"
#include "settings/ui_enums.h"
#include "storage/typed_values.h"

#include <QFile>
#include <QTextStream>
#include <QtGlobal>
#include <utility>

namespace BrvDesktop {
namespace {

const QString kLicenseResource = QStringLiteral(":/qml/resources/third-party-licenses/LGPL-3.0.txt");
const QString kStatusOk = QStringLiteral("OK");

constexpr wchar_t kWriteSettingsOperation[] = L"QmlBridge::writeSettingsToStorage";
constexpr wchar_t kWriteAbonentsLocalDataOperation[] = L"QmlBridge::writeAbonentsLocalDataToStorage";
constexpr wchar_t kWriteAppWindowPropertiesOperation[] = L"QmlBridge::writeAppWindowPropertiesToStorage";
constexpr wchar_t kWriteAudioConfigOperation[] = L"QmlBridge::writeAudioConfigToStorage";

// Bits of the voice request, so listening and talking together give 1 | 2 = 3.
constexpr int kRequestListen = 1;
constexpr int kRequestTalk = 2;

// The reference type of a shown cell type: Group and GatewayChannel keep theirs, all else is Abonent.
int32_t ReferenceType(int shownType) {
    // The number comes straight from QML; one that matches neither case ends in the default
    // branch.
    switch (static_cast<Ui::AbonentType>(shownType)) {
    case Ui::AbonentType::Group:
        return BrevantCommon::Group;
    case Ui::AbonentType::GatewayChannel:
        return BrevantCommon::GatewayChannel;
    default:
        return BrevantCommon::Abonent;
    }
}

// Listen for the LocalListen bit, talk for LocalTalk; the partner's bits play no part.
int32_t VoiceRequest(int voiceState) {
    // With neither local bit set the result stays 0, and the caller still posts that as a request.
    int32_t request = 0;
    if (voiceState & static_cast<int>(Ui::AbonentVoiceState::LocalListen))
        request |= kRequestListen;
    if (voiceState & static_cast<int>(Ui::AbonentVoiceState::LocalTalk))
        request |= kRequestTalk;
    return request;
}

// Stores value under key unless an equal record of its type is stored there already.
template <typename Stored>
void StoreIfChanged(Storage::IKeyStorage& storage, const std::wstring& key,
                    const std::shared_ptr<const Stored>& value, const Storage::OperationInfoPtr& operation) {
    // Compared by content, not by pointer. A missing record counts as different, so the first save
    // does store it.
    const auto stored = Storage::GetValue<Stored>(storage, key);
    if (stored && *stored == *value)
        return;
    storage.Set(key, value, operation);
}

} // namespace

// The geometry starts from the record's own defaults, so the window has values to bind to before a
// stored record arrives or if there is none.
QmlBridge::QmlBridge(DesktopBrain* brain)
    : _brain(brain), _appWindowX(AppWindowProperties{}.X), _appWindowY(AppWindowProperties{}.Y),
      _appWindowWidth(AppWindowProperties{}.Width), _appWindowHeight(AppWindowProperties{}.Height),
      _deviceHints(&Media::SystemDeviceHints()) {
    DCHECK(brain != nullptr);
    _loadLicenseText();
}

QmlBridge::~QmlBridge() = default;

void QmlBridge::_loadLicenseText() {
    // Read once, at construction, so the resources must be registered before a bridge is made. If
    // the file can't be opened, the text stays empty and the bridge works on.
    QFile file(kLicenseResource);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return;
    QTextStream stream(&file);
    // Without this, a Qt 5 text stream decodes with the codec of the user's locale.
    stream.setCodec("UTF-8");
    // readLine drops the line end, so it is added back; the last line gets one even if the
    // resource has none.
    while (!stream.atEnd())
        _licenseText += stream.readLine() + QLatin1Char('\n');
}

// The settings object gets the same source, so that the bridge and the settings do not use
// different ones.
void QmlBridge::SetDeviceHintSourceForTest(Media::IDeviceHintSource* source) {
    _deviceHints = source;
    _settings.SetDeviceHintSourceForTest(source);
}

void QmlBridge::setInputMuted(bool muted) {
    // Stops an unchanged value before it costs a store write, and ends the loop when a QML binding
    // answers the signal by setting the same value.
    if (_inputMuted == muted)
        return;
    _inputMuted = muted;
    // The field must be assigned before this call, because the writer builds its record from the
    // fields.
    writeAudioConfigToStorage();
    emit inputMutedChanged();
}

void QmlBridge::setOutputMuted(bool muted) {
    if (_outputMuted == muted)
        return;
    _outputMuted = muted;
    writeAudioConfigToStorage();
    emit outputMutedChanged();
}

// The geometry setters change only the field. Moving or resizing the window writes nothing until
// writeAppWindowPropertiesToStorage is called.
void QmlBridge::setAppWindowX(int value) {
    Ui::AssignAndNotify(this, _appWindowX, value, &QmlBridge::appWindowXChanged);
}
void QmlBridge::setAppWindowY(int value) {
    Ui::AssignAndNotify(this, _appWindowY, value, &QmlBridge::appWindowYChanged);
}
void QmlBridge::setAppWindowWidth(int value) {
    Ui::AssignAndNotify(this, _appWindowWidth, value, &QmlBridge::appWindowWidthChanged);
}
void QmlBridge::setAppWindowHeight(int value) {
    Ui::AssignAndNotify(this, _appWindowHeight, value, &QmlBridge::appWindowHeightChanged);
}
void QmlBridge::setConnectedToServer(bool connected) {
    Ui::AssignAndNotify(this, _connectedToServer, connected, &QmlBridge::connectedToServerChanged);
}
void QmlBridge::setActiveServer(const QString& server) {
    Ui::AssignAndNotify(this, _activeServer, server, &QmlBridge::activeServerChanged);
}
void QmlBridge::setEnabled(bool enabled) {
    Ui::AssignAndNotify(this, _enabled, enabled, &QmlBridge::enabledChanged);
}
void QmlBridge::setRtpInputStreamActive(bool active) {
    Ui::AssignAndNotify(this, _rtpInputStreamActive, active, &QmlBridge::rtpInputStreamActiveChanged);
}

void QmlBridge::setConnectionState(bool connected, bool active) {
    QString text;
    // Without a connection the active flag is ignored: (false, true) gives "Disconnected", (true,
    // false) gives "Connected, inactive".
    if (!connected)
        text = tr("Disconnected");
    else if (active)
        text = tr("Connected, active");
    else
        text = tr("Connected, inactive");
    Ui::AssignAndNotify(this, _connectionState, text, &QmlBridge::connectionStateChanged);
}

void QmlBridge::setAudioDevicesState(bool input_dev_open, bool output_dev_open) {
    // Only the error word is translated; OK is the same in every language. Untranslated, (true,
    // false) gives "Input: OK", a line break and "Output: error".
    const auto status = [](bool open) { return open ? kStatusOk : tr("error"); };
    const QString text =
        tr("Input: ") + status(input_dev_open) + QLatin1Char('\n') + tr("Output: ") + status(output_dev_open);
    Ui::AssignAndNotify(this, _audioDevicesState, text, &QmlBridge::audioDevicesStateChanged);
}

void QmlBridge::setRtpStreamState(bool stream_active) {
    const QString text = stream_active ? kStatusOk : tr("Inactive");
    Ui::AssignAndNotify(this, _rtpStreamState, text, &QmlBridge::rtpStreamStateChanged);
}

void QmlBridge::resetSettingsFromStorage() {
    // Disabled at once, before the hub is asked, so the page can't be edited while the records are
    // on their way. A record that is not in the store is not pushed, and its part of the settings
    // stays as it is.
    _settings.setEnabled(false);
    _brain->DoVoidFuncAsync([this] {
        Storage::IKeyStorage& storage = *_brain->_keyStorage;
        if (auto config = Storage::GetValue<DesktopConfigValue>(storage, DesktopConfigKey()))
            pushDesktopConfig(std::move(config));
        if (auto preferences = Storage::GetValue<UserPreferencesValue>(storage, UserPreferencesKey()))
            pushUserPreferences(std::move(preferences));
        // Goes through the same queue as the two pushes above. The queue keeps its order, so the
        // settings are enabled only after the records have been loaded.
        _guiThread.Run([this] { _settings.setEnabled(true); });
    });
}

void QmlBridge::writeSettingsToStorage() {
    // Both records are built here, on the calling thread, and the hub function gets finished
    // constant records instead of the live settings. The modified flags are cleared now, not when
    // the store has taken the records.
    std::shared_ptr<const DesktopConfigValue> config = _settings.makeDesktopConfig();
    _settings.setConfigModified(false);
    std::shared_ptr<const UserPreferencesValue> preferences = _settings.makeUserPreferences();
    _settings.setUserPreferencesModified(false);
    _brain->DoVoidFuncAsync([this, config, preferences] {
        Storage::IKeyStorage& storage = *_brain->_keyStorage;
        // One operation covers both records, so they reach the store as parts of the same save.
        const auto operation = Storage::NewSystemOperationInfo(kWriteSettingsOperation);
        StoreIfChanged(storage, DesktopConfigKey(), config, operation);
        StoreIfChanged(storage, UserPreferencesKey(), preferences, operation);
    });
}

// Changes no property of the bridge: the wish leaves as an event, and the call does not report
// what becomes of it.
void QmlBridge::requestNewSelfIntercomState(const QString& abonent_id, int abonent_type, int voice_state) {
    BrevantCommon::IntercomAbonentRef partner;
    partner.Type = ReferenceType(abonent_type);
    partner.Id = abonent_id.toStdWString();
    _brain->Post(std::make_shared<SelfIntercomStateChangeRequestedEvent>(std::move(partner),
                                                                         VoiceRequest(voice_state)));
}

QVariantList QmlBridge::getInputAudioDevices() const {
    return AudioDeviceList(true, *_deviceHints);
}
QVariantList QmlBridge::getOutputAudioDevices() const {
    return AudioDeviceList(false, *_deviceHints);
}

QString QmlBridge::qtVersionDetails() const {
    // The first number is fixed when the program is built, the second comes from the Qt library
    // loaded now; they can differ when Qt is a shared library. Passing both to one arg call fills
    // the places in a single pass.
    return tr("compiled against: %1, run-time: %2")
        .arg(QStringLiteral(QT_VERSION_STR), QString::fromLatin1(qVersion()));
}

// The queued function holds its own reference, so the record lives until the GUI thread has
// applied it. The other push operations work the same way, and none of them accepts null.
void QmlBridge::pushDesktopConfig(std::shared_ptr<const DesktopConfigValue> record) {
    DCHECK(record != nullptr);
    _guiThread.Run([this, record = std::move(record)] { _settings.loadDesktopConfig(*record); });
}

void QmlBridge::pushUserPreferences(std::shared_ptr<const UserPreferencesValue> record) {
    DCHECK(record != nullptr);
    _guiThread.Run([this, record = std::move(record)] { _settings.loadUserPreferences(*record); });
}

void QmlBridge::pushAudioConfig(std::shared_ptr<const AudioConfigValue> record) {
    DCHECK(record != nullptr);
    _guiThread.Run([this, record = std::move(record)] { _applyAudioConfig(*record); });
}

void QmlBridge::pushAppWindowProperties(std::shared_ptr<const AppWindowPropertiesValue> record) {
    DCHECK(record != nullptr);
    _guiThread.Run([this, record = std::move(record)] { _applyAppWindowProperties(*record); });
}

void QmlBridge::_applyAudioConfig(const AudioConfig& record) {
    // A record the bridge has written itself comes back with the values it already holds and ends
    // here.
    if (record.InputMuted == _inputMuted && record.OutputMuted == _outputMuted)
        return;
    // Assigned directly, because the setters would write the record to the store again. Both
    // fields are set before the first signal, so a handler that reads both sees a matching pair.
    _inputMuted = record.InputMuted;
    _outputMuted = record.OutputMuted;
    // Both signals go out even if one flag kept its value: going from false/false to true/false
    // also emits outputMutedChanged.
    emit inputMutedChanged();
    emit outputMutedChanged();
}

void QmlBridge::_applyAppWindowProperties(const AppWindowProperties& record) {
    // All four values are in place before the first signal, so a handler never sees the new
    // position with the old size. There is no comparison here; each call emits all four signals.
    _appWindowX = record.X;
    _appWindowY = record.Y;
    _appWindowWidth = record.Width;
    _appWindowHeight = record.Height;
    emit appWindowXChanged();
    emit appWindowYChanged();
    emit appWindowWidthChanged();
    emit appWindowHeightChanged();
}

void QmlBridge::writeAbonentsLocalDataToStorage(std::shared_ptr<const AbonentsLocalDataValue> record) {
    DCHECK(record != nullptr);
    // The function shares ownership of the record, so the caller may drop its pointer right after
    // the call.
    _brain->DoVoidFuncAsync([this, record = std::move(record)] {
        _brain->_keyStorage->Set(AbonentsLocalDataKey(), record,
                                 Storage::NewSystemOperationInfo(kWriteAbonentsLocalDataOperation));
    });
}

void QmlBridge::writeAppWindowPropertiesToStorage() {
    auto record = std::make_shared<AppWindowPropertiesValue>();
    record->X = _appWindowX;
    record->Y = _appWindowY;
    record->Width = _appWindowWidth;
    record->Height = _appWindowHeight;
    std::shared_ptr<const AppWindowPropertiesValue> stored = std::move(record);
    // Waits, unlike the other writers, because it is used when the event loop has ended and the
    // geometry must be stored before the program goes on closing.
    _brain->DoVoidFuncSync([this, stored] {
        _brain->_keyStorage->Set(AppWindowPropertiesKey(), stored,
                                 Storage::NewSystemOperationInfo(kWriteAppWindowPropertiesOperation));
    });
}

void QmlBridge::writeAudioConfigToStorage() {
    // The record holds both flags, so a change of one writes the other's current value with it.
    auto record = std::make_shared<AudioConfigValue>();
    record->InputMuted = _inputMuted;
    record->OutputMuted = _outputMuted;
    std::shared_ptr<const AudioConfigValue> stored = std::move(record);
    _brain->DoVoidFuncAsync([this, stored] {
        _brain->_keyStorage->Set(AudioConfigKey(), stored,
                                 Storage::NewSystemOperationInfo(kWriteAudioConfigOperation));
    });
}

} // namespace BrvDesktop
