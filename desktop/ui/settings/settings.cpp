/*
 * Keeps editable copies of two records and tracks which of them has been edited. A setter
 * compares, for some fields checks, then stores and emits the field's signal, and the constructor
 * ties that signal to a slot that raises the flag of the field's group. Loading a record goes
 * through the same signals, with _trackChanges off until _endLoad clears the flag they raised. The
 * make methods go the other way and build whole new records from the fields, whatever the flags
 * say. A new field therefore has to join the signal list, the load and the make method alike.
 */
#include "settings/settings.h"

#include "cmn/build_info.h"
#include "media/audio_device_lists.h"
#include "settings/assign_and_notify.h"

#include <QRegularExpression>
#include <QVariantMap>
#include <optional>
#include <vector>

namespace BrvDesktop {
namespace Ui {
namespace {

// Four decimal numbers 0..255 joined by dots; leading zeros allowed.
const QString kIpv4Expression =
    QStringLiteral("^(25[0-5]|2[0-4][0-9]|[01]?[0-9][0-9]?)(\\.(25[0-5]|2[0-4][0-9]|[01]?[0-9][0-9]?)){3}$");

// The order here is the order of the entries that getLanguages returns.
constexpr int kListedLanguages[] = {English, Russian};

// The name of a listed language in the interface language; empty when the table has none.
QString LanguageName(int uiLanguage, int listed) {
    // The language values index this table directly, the interface language choosing the row and
    // the listed language the column, so both orders must follow those values.
    static const QString kNames[2][2] = {{QStringLiteral("English"), QStringLiteral("Russian")},
                                         {QStringLiteral(u"Английский"), QStringLiteral(u"Русский")}};
    // setUiLanguage and loadUserPreferences store a language number unchecked, so this test is
    // what keeps the table access in range.
    if (uiLanguage < English || uiLanguage > Russian || listed < English || listed > Russian)
        return {};
    return kNames[uiLanguage][listed];
}

using DeviceLister = void (*)(std::vector<Media::AudioDevice>&, Media::IDeviceHintSource&);

// The listed device whose id the decimal text gives; none for 0, a text that is no number, or an id
// that no current device has.
std::optional<Media::AudioDevice> FindDevice(const QString& idText, DeviceLister list,
                                             Media::IDeviceHintSource& source) {
    bool isNumber = false;
    const qulonglong id = idText.toULongLong(&isNumber);
    if (!isNumber || id == 0)
        return std::nullopt;
    // The devices are listed anew at each call, so a device gone since it was chosen gives none.
    // The result holds its own copy of the device, because this list ends with the call.
    std::vector<Media::AudioDevice> devices;
    list(devices, source);
    for (const Media::AudioDevice& device : devices) {
        if (static_cast<qulonglong>(device.Id) == id)
            return device;
    }
    return std::nullopt;
}

// Writes the id in decimal, the form that FindDevice reads back: an id of 42 becomes "42" and is
// looked up as 42 again.
QString IdText(const Media::AudioDevice& device) {
    return QString::number(device.Id);
}

} // namespace

Settings::Settings(QObject* parent)
    : QObject(parent), _buildRelease(QString::fromStdWString(cmn::BuildRelease())),
      _buildDate(QString::fromStdWString(cmn::BuildDate())),
      _buildFullInfo(QString::fromStdWString(cmn::BuildFullInfo())),
      _ipValidator(QRegularExpression(kIpv4Expression)), _deviceHints(&Media::SystemDeviceHints()) {
    // Made once, here; a second call would connect each slot twice.
    _connectGroups();
}

Settings::~Settings() = default;

// Sender and receiver are this one object, so on its own thread the slots run directly inside each
// emit. The loads rely on that: their signals raise the group flag while _trackChanges is still
// off, and _endLoad then clears it. Queued slots would run after the load and mark the fresh
// record as edited.
void Settings::_connectGroups() {
    const Signal configSignals[] = {
        &Settings::clientUniqChanged,          &Settings::clientNameChanged,
        &Settings::abonentUniqChanged,         &Settings::abonentNameChanged,
        &Settings::serverIpAddrA1Changed,      &Settings::serverIpAddrA2Changed,
        &Settings::serverJsonPortAChanged,     &Settings::serverIpAddrB1Changed,
        &Settings::serverIpAddrB2Changed,      &Settings::serverJsonPortBChanged,
        &Settings::desktopIpAddr1Changed,      &Settings::desktopIpAddr2Changed,
        &Settings::desktopRtpPortChanged,      &Settings::recordQueueSizeMsChanged,
        &Settings::playbackQueueSizeMsChanged, &Settings::echoCancellerEnabledChanged};
    for (Signal changed : configSignals)
        connect(this, changed, this, &Settings::_onConfigFieldChanged);
    const Signal preferenceSignals[] = {&Settings::audioInputIdChanged, &Settings::audioOutputIdChanged,
                                        &Settings::uiLanguageChanged};
    for (Signal changed : preferenceSignals)
        connect(this, changed, this, &Settings::_onUserPreferencesFieldChanged);
}

// The names follow _uiLanguage at the time of the call, and no signal is tied to the result, so a
// caller has to ask again after uiLanguageChanged.
QVariantList Settings::getLanguages() const {
    QVariantList languages;
    for (int listed : kListedLanguages) {
        const QString name = LanguageName(_uiLanguage, listed);
        if (name.isEmpty())
            continue;
        QVariantMap entry;
        entry.insert(QStringLiteral("langNo"), static_cast<uint>(listed));
        entry.insert(QStringLiteral("langName"), name);
        languages.append(entry);
    }
    return languages;
}

void Settings::_setIpAddress(QString& field, const QString& value, Signal changed) {
    if (field == value)
        return;
    QString trimmed = value.trimmed();
    int position = 0;
    if (_ipValidator.validate(trimmed, position) != QValidator::Invalid)
        field = trimmed;
    // Also when refused, so that the bound field shows the stored text again.
    (this->*changed)(); // the signal
}

// Stores value only within 0..limit. The cast turns a negative number into a large unsigned one,
// -1 into 4294967295, so one comparison refuses both ends. With kMaxPort, 65353 is stored and
// 65354 is not. The signal follows in both cases, so that a bound field returns to the stored
// number.
void Settings::_setLimited(int& field, int value, uint32_t limit, Signal changed) {
    if (field == value)
        return;
    if (static_cast<uint32_t>(value) <= limit)
        field = value;
    (this->*changed)(); // the signal
}

// Unlike an address, a name is stored as typed, without trimming or validation.
void Settings::setClientName(const QString& value) {
    AssignAndNotify(this, _clientName, value, &Settings::clientNameChanged);
}
void Settings::setAbonentName(const QString& value) {
    AssignAndNotify(this, _abonentName, value, &Settings::abonentNameChanged);
}
void Settings::setServerIpAddrA1(const QString& value) {
    _setIpAddress(_serverIpAddrA1, value, &Settings::serverIpAddrA1Changed);
}
void Settings::setServerIpAddrA2(const QString& value) {
    _setIpAddress(_serverIpAddrA2, value, &Settings::serverIpAddrA2Changed);
}
void Settings::setServerJsonPortA(int value) {
    _setLimited(_serverJsonPortA, value, kMaxPort, &Settings::serverJsonPortAChanged);
}
void Settings::setServerIpAddrB1(const QString& value) {
    _setIpAddress(_serverIpAddrB1, value, &Settings::serverIpAddrB1Changed);
}
void Settings::setServerIpAddrB2(const QString& value) {
    _setIpAddress(_serverIpAddrB2, value, &Settings::serverIpAddrB2Changed);
}
void Settings::setServerJsonPortB(int value) {
    _setLimited(_serverJsonPortB, value, kMaxPort, &Settings::serverJsonPortBChanged);
}
void Settings::setDesktopIpAddr1(const QString& value) {
    _setIpAddress(_desktopIpAddr1, value, &Settings::desktopIpAddr1Changed);
}
void Settings::setDesktopIpAddr2(const QString& value) {
    _setIpAddress(_desktopIpAddr2, value, &Settings::desktopIpAddr2Changed);
}
void Settings::setDesktopRtpPort(int value) {
    _setLimited(_desktopRtpPort, value, kMaxPort, &Settings::desktopRtpPortChanged);
}
void Settings::setRecordQueueSizeMs(int value) {
    _setLimited(_recordQueueSizeMs, value, kMaxQueueSizeMs, &Settings::recordQueueSizeMsChanged);
}
void Settings::setPlaybackQueueSizeMs(int value) {
    _setLimited(_playbackQueueSizeMs, value, kMaxQueueSizeMs, &Settings::playbackQueueSizeMsChanged);
}
void Settings::setEchoCancellerEnabled(bool value) {
    AssignAndNotify(this, _echoCancellerEnabled, value, &Settings::echoCancellerEnabledChanged);
}
// The text is not checked against the devices here; makeUserPreferences looks it up when the
// record is built.
void Settings::setAudioInputId(const QString& value) {
    AssignAndNotify(this, _audioInputId, value, &Settings::audioInputIdChanged);
}
void Settings::setAudioOutputId(const QString& value) {
    AssignAndNotify(this, _audioOutputId, value, &Settings::audioOutputIdChanged);
}
void Settings::setUiLanguage(int value) {
    AssignAndNotify(this, _uiLanguage, value, &Settings::uiLanguageChanged);
}
// Belongs to neither group: enabledChanged is not connected to a flag, so this leaves modified()
// as it is.
void Settings::setEnabled(bool value) {
    AssignAndNotify(this, _enabled, value, &Settings::enabledChanged);
}

// Changes the flag alone and no field, so a caller can clear it once the record is stored.
void Settings::setConfigModified(bool value) {
    _setGroupModified(_configModified, value);
}
void Settings::setUserPreferencesModified(bool value) {
    _setGroupModified(_userPreferencesModified, value);
}

// modified() joins both flags, so it is compared before and after: clearing one flag while the
// other is still set leaves it true, and nothing is emitted.
void Settings::_setGroupModified(bool& groupFlag, bool value) {
    if (groupFlag == value)
        return;
    const bool wasModified = modified();
    groupFlag = value;
    if (modified() != wasModified && _trackChanges)
        emit modifiedChanged();
}

// Later edits of a group already marked return at once. modified() has to be read before the flag
// is set, or its rise from false to true could not be seen.
void Settings::_markEdited(bool& groupFlag) {
    if (groupFlag)
        return;
    const bool wasModified = modified();
    groupFlag = true;
    if (!wasModified && _trackChanges)
        emit modifiedChanged();
}

void Settings::_onConfigFieldChanged() {
    _markEdited(_configModified);
}
void Settings::_onUserPreferencesFieldChanged() {
    _markEdited(_userPreferencesModified);
}

// Tracking comes back on first, so that the early return restores it too and a handler of
// modifiedChanged can edit fields as usual. If the other group is still edited, modified() stays
// true and no signal is due.
void Settings::_endLoad(bool& groupFlag) {
    _trackChanges = true;
    if (!groupFlag)
        return;
    groupFlag = false;
    if (!modified())
        emit modifiedChanged();
}

// Drops pending edits of the group and signals field by field: a handler of clientNameChanged sees
// the new name but still the old server addresses. AssignAndNotify deduces one T from both field
// and value, so the numbers are cast to int, the type of the fields.
void Settings::loadDesktopConfig(const DesktopConfig& r) {
    _trackChanges = false;
    AssignAndNotify(this, _clientUniq, QString::fromStdWString(r.ClientUniq), &Settings::clientUniqChanged);
    AssignAndNotify(this, _clientName, QString::fromStdWString(r.ClientName), &Settings::clientNameChanged);
    AssignAndNotify(this, _abonentUniq, QString::fromStdWString(r.AbonentUniq),
                    &Settings::abonentUniqChanged);
    AssignAndNotify(this, _abonentName, QString::fromStdWString(r.AbonentName),
                    &Settings::abonentNameChanged);
    AssignAndNotify(this, _serverIpAddrA1, QString::fromStdWString(r.ServerIpAddrA1),
                    &Settings::serverIpAddrA1Changed);
    AssignAndNotify(this, _serverIpAddrA2, QString::fromStdWString(r.ServerIpAddrA2),
                    &Settings::serverIpAddrA2Changed);
    AssignAndNotify(this, _serverJsonPortA, static_cast<int>(r.ServerJsonPortA),
                    &Settings::serverJsonPortAChanged);
    AssignAndNotify(this, _serverIpAddrB1, QString::fromStdWString(r.ServerIpAddrB1),
                    &Settings::serverIpAddrB1Changed);
    AssignAndNotify(this, _serverIpAddrB2, QString::fromStdWString(r.ServerIpAddrB2),
                    &Settings::serverIpAddrB2Changed);
    AssignAndNotify(this, _serverJsonPortB, static_cast<int>(r.ServerJsonPortB),
                    &Settings::serverJsonPortBChanged);
    AssignAndNotify(this, _desktopIpAddr1, QString::fromStdWString(r.DesktopIpAddr1),
                    &Settings::desktopIpAddr1Changed);
    AssignAndNotify(this, _desktopIpAddr2, QString::fromStdWString(r.DesktopIpAddr2),
                    &Settings::desktopIpAddr2Changed);
    AssignAndNotify(this, _desktopRtpPort, static_cast<int>(r.DesktopRtpPort),
                    &Settings::desktopRtpPortChanged);
    AssignAndNotify(this, _recordQueueSizeMs, static_cast<int>(r.RecordQueueSizeMs),
                    &Settings::recordQueueSizeMsChanged);
    AssignAndNotify(this, _playbackQueueSizeMs, static_cast<int>(r.PlaybackQueueSizeMs),
                    &Settings::playbackQueueSizeMsChanged);
    AssignAndNotify(this, _echoCancellerEnabled, r.EchoCancellerEnabled,
                    &Settings::echoCancellerEnabledChanged);
    _endLoad(_configModified);
}

// Only the id of each device is kept, as text; makeUserPreferences fetches the rest of the device
// again from the current list.
void Settings::loadUserPreferences(const UserPreferences& r) {
    _trackChanges = false;
    AssignAndNotify(this, _audioInputId, IdText(r.InputAudioDevice), &Settings::audioInputIdChanged);
    AssignAndNotify(this, _audioOutputId, IdText(r.OutputAudioDevice), &Settings::audioOutputIdChanged);
    AssignAndNotify(this, _uiLanguage, static_cast<int>(r.Language), &Settings::uiLanguageChanged);
    _endLoad(_userPreferencesModified);
}

// Returns a new record on each call, filled from the fields whether edited or not. The casts to
// uint32_t lose nothing for values from the setters, which store no negative number.
std::shared_ptr<DesktopConfigValue> Settings::makeDesktopConfig() const {
    auto r = std::make_shared<DesktopConfigValue>();
    r->ClientUniq = _clientUniq.toStdWString();
    r->ClientName = _clientName.toStdWString();
    r->AbonentUniq = _abonentUniq.toStdWString();
    r->AbonentName = _abonentName.toStdWString();
    r->ServerIpAddrA1 = _serverIpAddrA1.toStdWString();
    r->ServerIpAddrA2 = _serverIpAddrA2.toStdWString();
    r->ServerJsonPortA = static_cast<uint32_t>(_serverJsonPortA);
    r->ServerIpAddrB1 = _serverIpAddrB1.toStdWString();
    r->ServerIpAddrB2 = _serverIpAddrB2.toStdWString();
    r->ServerJsonPortB = static_cast<uint32_t>(_serverJsonPortB);
    r->DesktopIpAddr1 = _desktopIpAddr1.toStdWString();
    r->DesktopIpAddr2 = _desktopIpAddr2.toStdWString();
    r->DesktopRtpPort = static_cast<uint32_t>(_desktopRtpPort);
    r->RecordQueueSizeMs = static_cast<uint32_t>(_recordQueueSizeMs);
    r->PlaybackQueueSizeMs = static_cast<uint32_t>(_playbackQueueSizeMs);
    r->EchoCancellerEnabled = _echoCancellerEnabled;
    return r;
}

// A lookup that finds nothing leaves the device that the new record starts with. The language goes
// out unchecked, just as it came in.
std::shared_ptr<UserPreferencesValue> Settings::makeUserPreferences() const {
    auto r = std::make_shared<UserPreferencesValue>();
    if (auto found = FindDevice(_audioInputId, &Media::GetInputDevices, *_deviceHints))
        r->InputAudioDevice = *found;
    if (auto found = FindDevice(_audioOutputId, &Media::GetOutputDevices, *_deviceHints))
        r->OutputAudioDevice = *found;
    r->Language = _uiLanguage;
    return r;
}

} // namespace Ui
} // namespace BrvDesktop
