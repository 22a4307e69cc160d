/*
 * Holds the state the window binds to and records voice-state requests without acting on them, so
 * a test sets properties, drives the window and reads the requests. The constructor runs reset, so
 * a new bridge and a reset one start alike.
 */
#include "fake_qml_bridge.h"

#include <QtCore/QVariantMap>

namespace QmlFakes {

namespace {
constexpr int kDefaultX = 100;
constexpr int kDefaultY = 100;
constexpr int kDefaultWidth = 1200;
constexpr int kDefaultHeight = 800;
} // namespace

void FakeSettings::setAbonentName(const QString& name) {
    if (name != _abonentName) {
        _abonentName = name;
        emit abonentNameChanged();
    }
}

FakeQmlBridge::FakeQmlBridge(QObject* parent) : QObject(parent), _settings(this) {
    reset();
}

void FakeQmlBridge::requestNewSelfIntercomState(const QString& abonent_id, int abonent_type,
                                                int voice_state) {
    _requests.append(QVariantMap{{"id", abonent_id}, {"type", abonent_type}, {"state", voice_state}});
    emit requestsChanged();
}

void FakeQmlBridge::reset() {
    // setProperty goes through the meta-object, so a property whose value changes emits its
    // signal; assigning the members directly would leave bindings stale.
    setProperty("inputMuted", false);
    setProperty("outputMuted", false);
    setProperty("appWindowX", kDefaultX);
    setProperty("appWindowY", kDefaultY);
    setProperty("appWindowWidth", kDefaultWidth);
    setProperty("appWindowHeight", kDefaultHeight);
    setProperty("connectedToServer", false);
    setProperty("enabled", false);
    setProperty("rtpInputStreamActive", false);
    _settings.setAbonentName(QString());
    _requests.clear();
    emit requestsChanged();
}

} // namespace QmlFakes
