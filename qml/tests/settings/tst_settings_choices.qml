import QtQuick 2.12
import QtQuick.Controls 2.12
import QtTest 1.2
import "qrc:/qml"
import "page_support.js" as Support

// The audio device and interface language choosers.
TestCase {
    id: testCase

    readonly property int timeout: 5000

    name: "SettingsChoices"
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

    function createPage(category) {
        var page = createTemporaryObject(pageComponent, testCase, {"width": 1600, "height": 1500})
        verify(page !== null)
        page.currentCategory = category
        waitForRendering(page, timeout)
        return page
    }

    function names(combo) {
        var shown = []
        for (var i = 0; i < combo.count; ++i)
            shown.push(combo.textAt(i))
        return shown
    }

    function deviceId(list, name) {
        for (var i = 0; i < list.length; ++i) {
            if (list[i].name === name)
                return list[i].id
        }
        fail("no device " + name)
    }

    // Picks the entry below the current one, as the Down key does.
    function pickNext(combo) {
        combo.forceActiveFocus()
        keyClick(Qt.Key_Down)
    }

    function test_devices_data() {
        return [
            {"tag": "input", "choice": "inputDeviceChoice", "field": "audioInputId",
             "list": QmlBridge.getInputAudioDevices(), "names": ["Default", "Headset", "Microphone"]},
            {"tag": "output", "choice": "outputDeviceChoice", "field": "audioOutputId",
             "list": QmlBridge.getOutputAudioDevices(), "names": ["Default", "Headset", "Speakers"]}
        ]
    }

    function test_devices(data) {
        var page = createPage(SettingsWindowArea.Category.Audio)
        var combo = findChild(page, data.choice)
        compare(names(combo), data.names)
        compare(combo.currentText, "Default")
        verify(!QmlBridge.settings.modified)

        pickNext(combo)
        tryCompare(QmlBridge.settings, data.field, deviceId(data.list, "Headset"), timeout)
        compare(combo.currentText, "Headset")
        verify(QmlBridge.settings.modified)
    }

    function test_deviceSelectedFromSettings_data() {
        return [
            {"tag": "input", "choice": "inputDeviceChoice", "set": "setAudioInputId",
             "list": QmlBridge.getInputAudioDevices(), "name": "Microphone"},
            {"tag": "output", "choice": "outputDeviceChoice", "set": "setAudioOutputId",
             "list": QmlBridge.getOutputAudioDevices(), "name": "Speakers"}
        ]
    }

    function test_deviceSelectedFromSettings(data) {
        QmlBridge.settings[data.set](deviceId(data.list, data.name))
        var page = createPage(SettingsWindowArea.Category.Audio)
        compare(findChild(page, data.choice).currentText, data.name)
    }

    function test_languageChoice() {
        var page = createPage(SettingsWindowArea.Category.Status)
        var combo = findChild(page, "languageChoice")
        compare(names(combo), ["English", "Russian"])
        compare(combo.currentText, "English")

        pickNext(combo)
        tryCompare(QmlBridge.settings, "uiLanguage", 1, timeout)
        verify(QmlBridge.settings.modified)
        // The texts change only once the stored preferences do.
        verify(Support.findText(page, "Settings") !== null)
        verify(Support.findText(page, "Connection state") !== null)

        mouseClick(Support.findText(findChild(page, "applyButton"), "Apply"))
        compare(QmlBridge.writeCount, 1)
        compare(QmlBridge.stored.uiLanguage, 1)
    }

    function test_languageListReadWhenCategoryShown() {
        var page = createPage(SettingsWindowArea.Category.Status)
        QmlBridge.settings.setUiLanguage(1)
        page.currentCategory = SettingsWindowArea.Category.Network
        page.currentCategory = SettingsWindowArea.Category.Status
        waitForRendering(page, timeout)
        var combo = findChild(page, "languageChoice")
        compare(names(combo), ["Английский", "Русский"])
        compare(combo.currentText, "Русский")
    }
}
