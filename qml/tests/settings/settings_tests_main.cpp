#include "fake_settings_bridge.h"
#include "ui_resources.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QTranslator>
#include <QtQml/QQmlContext>
#include <QtQml/QQmlEngine>
#include <QtQuickTest/quicktest.h>

namespace {

// Loads a catalogue of the translation collection (":/ru_RU.qm") for the test document's engine and
// retranslates it; the documents created afterwards use it.
class TestTranslation final : public QObject {
    Q_OBJECT
public:
    explicit TestTranslation(QQmlEngine* engine) : QObject(engine), _engine(engine) {}

    Q_INVOKABLE bool load(const QString& catalogue) {
        QCoreApplication::removeTranslator(&_translator);
        if (!_translator.load(catalogue))
            return false;
        QCoreApplication::installTranslator(&_translator);
        _engine->retranslate();
        return true;
    }

private:
    QQmlEngine* const _engine;
    QTranslator _translator;
};

// Gives every test document's engine the window's resources, a stand-in bridge as "QmlBridge" and
// the catalogue loader as "TestTranslation".
class SettingsTestSetup final : public QObject {
    Q_OBJECT
public slots:
    void applicationAvailable() { BrvDesktop::RegisterUiResources(); }

    void qmlEngineAvailable(QQmlEngine* engine) {
        engine->rootContext()->setContextProperty("QmlBridge",
                                                  new QmlSettingsFakes::FakeSettingsBridge(engine));
        engine->rootContext()->setContextProperty("TestTranslation", new TestTranslation(engine));
    }
};

} // namespace

QUICK_TEST_MAIN_WITH_SETUP(brevant_qml_settings, SettingsTestSetup)

#include "settings_tests_main.moc"
