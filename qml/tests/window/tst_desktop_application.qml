import QtQuick 2.12
import QtTest 1.12
import "qrc:/qml"

TestCase {
    name: "DesktopApplication"

    Component {
        id: windowComponent

        DesktopApplication {}
    }

    function init() {
        QmlBridge.reset()
        _abonents_list_model.resetRows([])
    }

    function test_window_starts_from_bridge_geometry() {
        var window = createTemporaryObject(windowComponent, null)
        verify(window !== null)
        compare(window.title, "Brevant Desktop Client")
        compare(window.minimumWidth, 400)
        compare(window.minimumHeight, 600)
        compare(window.visible, true)
        compare(window.width, 1200)
        compare(window.height, 800)
        var stack = findChild(window.contentItem, "stackView")
        tryVerify(function () { return stack.currentItem !== null }, 5000)
        compare(stack.currentItem.stackView, stack)
    }

    function test_geometry_changes_reach_the_bridge_data() {
        return [
            { tag: "x", property: "x", bridge: "appWindowX", value: 321 },
            { tag: "y", property: "y", bridge: "appWindowY", value: 123 },
            { tag: "width", property: "width", bridge: "appWindowWidth", value: 900 },
            { tag: "height", property: "height", bridge: "appWindowHeight", value: 700 }
        ]
    }

    function test_geometry_changes_reach_the_bridge(data) {
        var window = createTemporaryObject(windowComponent, null)
        window[data.property] = data.value
        tryCompare(QmlBridge, data.bridge, data.value, 5000)
    }

    function test_bridge_geometry_moves_the_window() {
        var window = createTemporaryObject(windowComponent, null)
        QmlBridge.appWindowWidth = 1000
        tryCompare(window, "width", 1000, 5000)
    }
}
