import QtQuick 2.12
import QtQuick.Controls 2.12
import QtTest 1.2
import "qrc:/qml"
import "page_support.js" as Support

// The settings rows: values shown from their objects, edits written back through the setters, and
// refused values shown as the stored ones again.
TestCase {
    id: testCase

    readonly property int timeout: 5000
    readonly property int status: SettingsWindowArea.Category.Status
    readonly property int network: SettingsWindowArea.Category.Network
    readonly property int audio: SettingsWindowArea.Category.Audio

    name: "SettingRows"
    width: 1600
    height: 1500
    visible: true
    when: windowShown

    QtObject {
        id: stack
        function pop() {}
    }

    Component {
        id: pageComponent
        SettingsWindowArea {
            stackView: stack
        }
    }

    function init() {
        QmlBridge.RestartForTest()
    }

    function input(category, label) {
        var page = createTemporaryObject(pageComponent, testCase, {"width": 1600, "height": 1500})
        verify(page !== null)
        page.currentCategory = category
        waitForRendering(page, timeout)
        var item = Support.rowInput(page, label)
        verify(item !== null, "no row " + label)
        return item
    }

    function test_edit_data() {
        return [
            {"tag": "name", "category": status, "label": "Client name", "field": "clientName",
             "typed": "desk-9", "stored": "desk-9"},
            {"tag": "abonent name", "category": status, "label": "Abonent name", "field": "abonentName",
             "typed": "op@desk-9", "stored": "op@desk-9"},
            {"tag": "address", "category": network, "label": "Server A IP (Network 1)", "field": "serverIpAddrA1",
             "typed": "192.168.0.7", "stored": "192.168.0.7"},
            {"tag": "address with blanks", "category": network, "label": "Server B IP (Network 2)",
             "field": "serverIpAddrB2", "typed": " 10.0.0.1 ", "stored": "10.0.0.1"},
            {"tag": "unfinished address", "category": network, "label": "Desktop IP (Network 1)",
             "field": "desktopIpAddr1", "typed": "10.0.", "stored": "10.0."},
            {"tag": "address out of range", "category": network, "label": "Server A IP (Network 2)",
             "field": "serverIpAddrA2", "typed": "10.0.0.256", "stored": "10.0.2.1"},
            {"tag": "highest port", "category": network, "label": "Server A JSON port", "field": "serverJsonPortA",
             "typed": "65353", "stored": 65353},
            {"tag": "port above the limit", "category": network, "label": "Server A JSON port",
             "field": "serverJsonPortA", "typed": "65354", "stored": 15351},
            {"tag": "negative port", "category": network, "label": "Desktop RTP port", "field": "desktopRtpPort",
             "typed": "-1", "stored": 6799},
            {"tag": "port B", "category": network, "label": "Server B JSON port", "field": "serverJsonPortB",
             "typed": "16000", "stored": 16000},
            {"tag": "largest queue", "category": audio, "label": "Record queue size (ms)",
             "field": "recordQueueSizeMs", "typed": "9999", "stored": 9999},
            {"tag": "queue above the limit", "category": audio, "label": "Playback queue size (ms)",
             "field": "playbackQueueSizeMs", "typed": "10000", "stored": 100}
        ]
    }

    // Refused entries count as edits too.
    function test_edit(data) {
        var field = input(data.category, data.label)
        Support.replaceText(field, data.typed)
        tryVerify(function() { return QmlBridge.settings.modified }, timeout)
        tryCompare(field, "text", String(data.stored), timeout)
        compare(QmlBridge.settings[data.field], data.stored)
        compare(QmlBridge.writeCount, 0)
    }

    function test_numberFieldRefusesLetters() {
        var field = input(network, "Desktop RTP port")
        mouseClick(field)
        field.selectAll()
        keyClick(Qt.Key_X)
        compare(field.text, "6799")
        compare(QmlBridge.settings.desktopRtpPort, 6799)
    }

    function test_fieldFollowsValue_data() {
        return [
            {"tag": "text", "category": status, "label": "Client name", "set": "setClientName", "value": "desk-3"},
            {"tag": "number", "category": network, "label": "Desktop RTP port", "set": "setDesktopRtpPort",
             "value": 7000}
        ]
    }

    function test_fieldFollowsValue(data) {
        var field = input(data.category, data.label)
        QmlBridge.settings[data.set](data.value)
        tryCompare(field, "text", String(data.value), timeout)
    }

    function test_checkBox() {
        var box = input(audio, "Enable echo canceller")
        verify(!box.checked)
        mouseClick(box)
        tryCompare(QmlBridge.settings, "echoCancellerEnabled", true, timeout)
        verify(QmlBridge.settings.modified)
        QmlBridge.settings.setEchoCancellerEnabled(false)
        tryCompare(box, "checked", false, timeout)
    }

    function test_inputsFollowEnabled_data() {
        return [
            {"tag": "text", "category": status, "label": "Client name"},
            {"tag": "address", "category": network, "label": "Server B IP (Network 1)"},
            {"tag": "number", "category": network, "label": "Server B JSON port"},
            {"tag": "check box", "category": audio, "label": "Enable echo canceller"}
        ]
    }

    function test_inputsFollowEnabled(data) {
        var item = input(data.category, data.label)
        verify(item.enabled)
        QmlBridge.settings.setEnabled(false)
        tryCompare(item, "enabled", false, timeout)
        QmlBridge.settings.setEnabled(true)
        tryCompare(item, "enabled", true, timeout)
    }

    function test_labels_data() {
        return [
            {"tag": "connection", "label": "Connection state", "property": "connectionState", "value": "Disconnected"},
            {"tag": "server", "label": "Active server", "property": "activeServer", "value": "B"},
            {"tag": "devices", "label": "Audio devices state", "property": "audioDevicesState",
             "value": "Input: OK\nOutput: error"},
            {"tag": "stream", "label": "RTP stream state", "property": "rtpStreamState", "value": "Inactive"}
        ]
    }

    function test_labels(data) {
        var label = input(status, data.label)
        compare(label.text, "")
        QmlBridge[data.property] = data.value
        tryCompare(label, "text", data.value, timeout)
    }

    function test_readOnlyValues_data() {
        return [
            {"tag": "client id", "label": "Unique client ID", "property": "clientUniq"},
            {"tag": "abonent id", "label": "Unique abonent ID", "property": "abonentUniq"},
            {"tag": "release", "label": "Build release", "property": "buildRelease"},
            {"tag": "date", "label": "Build date", "property": "buildDate"},
            {"tag": "full info", "label": "Build full info", "property": "buildFullInfo"}
        ]
    }

    function test_readOnlyValues(data) {
        var item = input(status, data.label)
        compare(item.text, QmlBridge.settings[data.property])
        verify(item.text !== "")
        if (item.readOnly !== undefined)
            verify(item.readOnly)
    }

    function test_networkRowsInTwoColumns() {
        var a1 = input(network, "Server A IP (Network 1)")
        var page = a1.parent.parent.parent
        var a2 = Support.rowInput(page, "Server A IP (Network 2)")
        var portA = Support.rowInput(page, "Server A JSON port")
        var b1 = Support.rowInput(page, "Server B IP (Network 1)")
        compare(a1.width, Style.abonentCellWidth / 2 - 8)
        compare(a2.mapToItem(page, 0, 0).y, a1.mapToItem(page, 0, 0).y)
        verify(a2.mapToItem(page, 0, 0).x > a1.mapToItem(page, 0, 0).x)
        compare(portA.mapToItem(page, 0, 0).x, a1.mapToItem(page, 0, 0).x)
        verify(b1.mapToItem(page, 0, 0).y > portA.mapToItem(page, 0, 0).y)
        compare(b1.mapToItem(page, 0, 0).x, a1.mapToItem(page, 0, 0).x)
    }
}
