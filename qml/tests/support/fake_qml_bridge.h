#pragma once

#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QVariantList>

namespace QmlFakes {

// The settings object as far as the main window reads it.
class FakeSettings final : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString abonentName READ abonentName WRITE setAbonentName NOTIFY abonentNameChanged)
public:
    using QObject::QObject;
    QString abonentName() const { return _abonentName; }
    void setAbonentName(const QString& name);
signals:
    void abonentNameChanged();

private:
    QString _abonentName;
};

// Stands in for the QML bridge: the properties the window binds to, all writable by the tests,
// and a record of the voice-state requests.
class FakeQmlBridge final : public QObject {
    Q_OBJECT
    Q_PROPERTY(QObject* settings READ settings CONSTANT)
    Q_PROPERTY(bool inputMuted MEMBER _inputMuted NOTIFY inputMutedChanged)
    Q_PROPERTY(bool outputMuted MEMBER _outputMuted NOTIFY outputMutedChanged)
    Q_PROPERTY(int appWindowX MEMBER _appWindowX NOTIFY appWindowXChanged)
    Q_PROPERTY(int appWindowY MEMBER _appWindowY NOTIFY appWindowYChanged)
    Q_PROPERTY(int appWindowWidth MEMBER _appWindowWidth NOTIFY appWindowWidthChanged)
    Q_PROPERTY(int appWindowHeight MEMBER _appWindowHeight NOTIFY appWindowHeightChanged)
    Q_PROPERTY(bool connectedToServer MEMBER _connectedToServer NOTIFY connectedToServerChanged)
    Q_PROPERTY(bool enabled MEMBER _enabled NOTIFY enabledChanged)
    Q_PROPERTY(bool rtpInputStreamActive MEMBER _rtpInputStreamActive NOTIFY rtpInputStreamActiveChanged)
    Q_PROPERTY(QVariantList requests READ requests NOTIFY requestsChanged)
public:
    explicit FakeQmlBridge(QObject* parent);

    QObject* settings() { return &_settings; }
    // Each request as {"id", "type", "state"}, oldest first.
    QVariantList requests() const { return _requests; }

    Q_INVOKABLE void requestNewSelfIntercomState(const QString& abonent_id, int abonent_type,
                                                 int voice_state);
    // Back to the values a fresh bridge has.
    Q_INVOKABLE void reset();

signals:
    void inputMutedChanged();
    void outputMutedChanged();
    void appWindowXChanged();
    void appWindowYChanged();
    void appWindowWidthChanged();
    void appWindowHeightChanged();
    void connectedToServerChanged();
    void enabledChanged();
    void rtpInputStreamActiveChanged();
    void requestsChanged();

private:
    FakeSettings _settings;
    bool _inputMuted = false;
    bool _outputMuted = false;
    int _appWindowX = 0;
    int _appWindowY = 0;
    int _appWindowWidth = 0;
    int _appWindowHeight = 0;
    bool _connectedToServer = false;
    bool _enabled = false;
    bool _rtpInputStreamActive = false;
    QVariantList _requests;
};

} // namespace QmlFakes
