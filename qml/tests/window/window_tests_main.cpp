#include "fake_abonents_list_model.h"
#include "fake_qml_bridge.h"
#include "fake_ui_enums.h"
#include "ui_resources.h"

#include <QtGui/QGuiApplication>
#include <QtGui/QStyleHints>
#include <QtQml/QQmlContext>
#include <QtQml/QQmlEngine>
#include <QtQuickTest/quicktest.h>

namespace {

// Press-and-hold starts a cell drag; a short hold keeps the drag tests fast.
constexpr int kPressAndHoldMs = 100;

// Gives every test document's engine the window's resources, the registered types and a fresh
// stand-in bridge and list model as the context properties the window reads.
class WindowTestSetup final : public QObject {
    Q_OBJECT
public slots:
    void applicationAvailable() {
        BrvDesktop::RegisterUiResources();
        QGuiApplication::styleHints()->setMousePressAndHoldInterval(kPressAndHoldMs);
        qmlRegisterUncreatableMetaObject(FakeUi::staticMetaObject, "BrvDesktop.Ui", 1, 0, "BrvDesktopUi",
                                         "Error: only enums");
        qmlRegisterUncreatableType<QmlFakes::FakeAbonentsListModel>(
            "nuvexsoft.intercom.desktop.AbonentsListModel", 1, 0, "AbonentsListModel", "Not creatable");
    }

    void qmlEngineAvailable(QQmlEngine* engine) {
        engine->rootContext()->setContextProperty("QmlBridge", new QmlFakes::FakeQmlBridge(engine));
        engine->rootContext()->setContextProperty("_abonents_list_model",
                                                  new QmlFakes::FakeAbonentsListModel(engine));
    }
};

} // namespace

QUICK_TEST_MAIN_WITH_SETUP(brevant_qml_window, WindowTestSetup)

#include "window_tests_main.moc"
