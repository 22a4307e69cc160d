import QtQuick 2.12
import QtQuick.Window 2.12

// The main window until its full content arrives: its geometry follows the bridge and is written back to
// it, so the bridge always holds what is stored when the window closes.
Window {
    id: window

    title: "Brevant Desktop Client"
    visible: true
    minimumWidth: 400
    minimumHeight: 600
    x: QmlBridge.appWindowX
    y: QmlBridge.appWindowY
    width: QmlBridge.appWindowWidth
    height: QmlBridge.appWindowHeight

    Binding { target: QmlBridge; property: "appWindowX"; value: window.x }
    Binding { target: QmlBridge; property: "appWindowY"; value: window.y }
    Binding { target: QmlBridge; property: "appWindowWidth"; value: window.width }
    Binding { target: QmlBridge; property: "appWindowHeight"; value: window.height }
}
