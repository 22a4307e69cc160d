import QtQuick 2.12
import QtQuick.Controls 2.12
import QtQuick.Layouts 1.12
import QtQml.Models 2.12
import BrvDesktop.Ui 1.0
import nuvexsoft.intercom.desktop.AbonentsListModel 1.0

// The application window: its geometry follows the bridge and is written back at every change; the
// page stack starts with the main page.
ApplicationWindow {
    id: appWindow

    title: "Brevant Desktop Client"
    x: QmlBridge.appWindowX
    y: QmlBridge.appWindowY
    width: QmlBridge.appWindowWidth
    height: QmlBridge.appWindowHeight
    minimumWidth: 400
    minimumHeight: 600
    visible: true

    Binding {
        target: QmlBridge
        property: "appWindowX"
        value: appWindow.x
    }

    Binding {
        target: QmlBridge
        property: "appWindowY"
        value: appWindow.y
    }

    Binding {
        target: QmlBridge
        property: "appWindowWidth"
        value: appWindow.width
    }

    Binding {
        target: QmlBridge
        property: "appWindowHeight"
        value: appWindow.height
    }

    StackView {
        id: stackView

        objectName: "stackView"
        anchors.fill: parent
        initialItem: ApplicationWindowArea {
            stackView: stackView
        }
    }
}
