import QtQuick 2.12
import QtQuick.Controls 2.12
import QtTest 1.2
import "qrc:/qml"
import "page_support.js" as Support

// The page as a whole: categories, wide and tall layouts, Apply, Back and its question, licences.
TestCase {
    id: testCase

    readonly property int timeout: 5000

    name: "SettingsPage"
    width: 1600
    height: 1600
    visible: true
    when: windowShown

    // The window's page stack as far as the page uses it.
    QtObject {
        id: stack
        property int pops: 0
        function pop() {
            ++pops
        }
    }

    Component {
        id: pageComponent
        SettingsWindowArea {
            stackView: stack
        }
    }

    function init() {
        QmlBridge.RestartForTest()
        stack.pops = 0
    }

    function createPage(width, height) {
        var page = createTemporaryObject(pageComponent, testCase, {"width": width, "height": height})
        verify(page !== null)
        // Positioners and layouts place their items before the next frame.
        waitForRendering(page, timeout)
        return page
    }

    function imageOf(entry) {
        var all = Support.items(entry)
        for (var i = 0; i < all.length; ++i) {
            if (all[i].source !== undefined && String(all[i].source).indexOf(".png") >= 0)
                return all[i]
        }
        return null
    }

    function editClientName(page, name) {
        page.currentCategory = SettingsWindowArea.Category.Status
        var field = Support.rowInput(page, "Client name")
        verify(field !== null)
        Support.replaceText(field, name)
        tryCompare(QmlBridge.settings, "clientName", name, timeout)
        verify(QmlBridge.settings.modified)
    }

    function clickCommand(page, objectName, text) {
        mouseClick(Support.findText(findChild(page, objectName), text))
    }

    function dialogButton(dialog, text) {
        waitForRendering(dialog.contentItem, timeout)
        var button = Support.findText(dialog.contentItem, text)
        verify(button !== null, "no dialog button " + text)
        return button
    }

    function test_startsOnStatus() {
        var page = createPage(1500, 1000)
        compare(page.currentCategory, SettingsWindowArea.Category.Status)
        verify(Support.findText(page, "Connection state") !== null)
        verify(!findChild(page, "unsavedChangesDialog").opened)
        verify(!findChild(page, "licensePopup").opened)
    }

    function test_categoryClick_data() {
        return [
            {"tag": "Network", "category": SettingsWindowArea.Category.Network, "shows": "Server A JSON port"},
            {"tag": "Audio", "category": SettingsWindowArea.Category.Audio, "shows": "Audio input"},
            {"tag": "Status", "category": SettingsWindowArea.Category.Status, "shows": "Connection state"}
        ]
    }

    function test_categoryClick(data) {
        var page = createPage(1500, 1000)
        page.currentCategory = (data.category + 1) % 3
        var panel = findChild(page, "categoryPanel")
        var entry = Support.findText(panel, data.tag).parent.parent
        mouseClick(entry)
        compare(page.currentCategory, data.category)
        tryVerify(function() { return Support.findText(page, data.shows) !== null }, timeout)
        compare(Support.findText(page, data.tag).color, Style.selectedLabelColor)
        verify(String(imageOf(entry).source).indexOf(data.tag + "64x64On.png") >= 0)
        var names = ["Status", "Network", "Audio"]
        for (var i = 0; i < names.length; ++i) {
            if (names[i] === data.tag)
                continue
            var other = Support.findText(panel, names[i])
            compare(other.color, Style.labelColor)
            verify(String(imageOf(other.parent.parent).source).indexOf(names[i] + "64x64Off.png") >= 0)
        }
    }

    function test_layout_data() {
        return [
            {"tag": "wide", "width": 1500, "height": 1000, "orientation": SettingsWindowArea.Orientation.Horizontal,
             "icons": "64x64", "footer": "48x48"},
            {"tag": "one wider than high", "width": 1001, "height": 1000,
             "orientation": SettingsWindowArea.Orientation.Horizontal, "icons": "64x64", "footer": "48x48"},
            {"tag": "square", "width": 1000, "height": 1000, "orientation": SettingsWindowArea.Orientation.Vertical,
             "icons": "32x32", "footer": "32x32"},
            {"tag": "tall", "width": 700, "height": 1200, "orientation": SettingsWindowArea.Orientation.Vertical,
             "icons": "32x32", "footer": "32x32"}
        ]
    }

    function test_layout(data) {
        var page = createPage(data.width, data.height)
        compare(page.orientation, data.orientation)
        var panel = findChild(page, "categoryPanel")
        var status = Support.findText(panel, "Status")
        verify(String(imageOf(status.parent.parent).source).indexOf("Status" + data.icons + "On.png") >= 0)
        verify(String(imageOf(findChild(page, "backButton")).source).indexOf("Back" + data.footer) >= 0)
        verify(String(imageOf(findChild(page, "applyButton")).source).indexOf("Apply" + data.footer) >= 0)

        var area = findChild(page, "settingsArea")
        var panelBox = panel.mapToItem(page, 0, 0, panel.width, panel.height)
        var areaBox = area.mapToItem(page, 0, 0, area.width, area.height)
        if (data.orientation === SettingsWindowArea.Orientation.Horizontal)
            verify(panelBox.x + panelBox.width <= areaBox.x, "categories left of the settings")
        else
            verify(panelBox.y + panelBox.height <= areaBox.y, "categories above the settings")

        var back = findChild(page, "backButton")
        var apply = findChild(page, "applyButton")
        var backText = Support.findText(back, "Back")
        var applyText = Support.findText(apply, "Apply")
        var backBox = backText.mapToItem(page, 0, 0, backText.width, backText.height)
        var applyBox = applyText.mapToItem(page, 0, 0, applyText.width, applyText.height)
        verify(backBox.x + backBox.width < applyBox.x, "Back left of Apply")
    }

    function test_layoutFollowsResize() {
        var page = createPage(1500, 1000)
        compare(page.orientation, SettingsWindowArea.Orientation.Horizontal)
        page.width = 800
        compare(page.orientation, SettingsWindowArea.Orientation.Vertical)
        var status = Support.findText(findChild(page, "categoryPanel"), "Status")
        tryVerify(function() {
            return String(imageOf(status.parent.parent).source).indexOf("Status32x32On.png") >= 0
        }, timeout)
    }

    function test_apply_data() {
        return [
            {"tag": "with an edit", "edit": "desk-2", "stored": "desk-2"},
            {"tag": "without edits", "edit": "", "stored": "desk-1"}
        ]
    }

    function test_apply(data) {
        var page = createPage(1500, 1000)
        if (data.edit !== "")
            editClientName(page, data.edit)
        clickCommand(page, "applyButton", "Apply")
        compare(QmlBridge.writeCount, 1)
        compare(QmlBridge.resetCount, 0)
        compare(QmlBridge.stored.clientName, data.stored)
        verify(!QmlBridge.settings.modified)
        compare(stack.pops, 1)
        verify(!findChild(page, "unsavedChangesDialog").opened)
    }

    function test_backWithoutEditsLeaves() {
        var page = createPage(1500, 1000)
        clickCommand(page, "backButton", "Back")
        compare(stack.pops, 1)
        verify(!findChild(page, "unsavedChangesDialog").opened)
        compare(QmlBridge.writeCount, 0)
        compare(QmlBridge.resetCount, 0)
    }

    function test_backAsks_data() {
        return [
            {"tag": "Yes", "writes": 1, "resets": 0, "pops": 1, "stored": "desk-2", "shown": "desk-2"},
            {"tag": "No", "writes": 0, "resets": 1, "pops": 1, "stored": "desk-1", "shown": "desk-1"},
            {"tag": "Cancel", "writes": 0, "resets": 0, "pops": 0, "stored": "desk-1", "shown": "desk-2"}
        ]
    }

    function test_backAsks(data) {
        var page = createPage(1500, 1000)
        editClientName(page, "desk-2")
        clickCommand(page, "backButton", "Back")
        var dialog = findChild(page, "unsavedChangesDialog")
        tryCompare(dialog, "opened", true, timeout)
        compare(dialog.title, "Warning")
        compare(dialog.message, "Apply unsaved changes?")
        compare(stack.pops, 0)

        mouseClick(dialogButton(dialog, data.tag))
        tryCompare(dialog, "visible", false, timeout)
        compare(QmlBridge.writeCount, data.writes)
        compare(QmlBridge.resetCount, data.resets)
        compare(stack.pops, data.pops)
        compare(QmlBridge.stored.clientName, data.stored)
        tryCompare(QmlBridge.settings, "enabled", true, timeout)
        tryCompare(QmlBridge.settings, "clientName", data.shown, timeout)
        compare(QmlBridge.settings.modified, data.tag === "Cancel")
    }

    function test_noDisablesInputsUntilStoredValuesAreBack() {
        var page = createPage(1500, 1000)
        editClientName(page, "desk-2")
        var field = Support.rowInput(page, "Client name")
        clickCommand(page, "backButton", "Back")
        var dialog = findChild(page, "unsavedChangesDialog")
        tryCompare(dialog, "opened", true, timeout)
        mouseClick(dialogButton(dialog, "No"))
        // The stored values come back after the current event.
        verify(!field.enabled)
        compare(stack.pops, 1)
        tryCompare(field, "enabled", true, timeout)
        tryCompare(field, "text", "desk-1", timeout)
    }

    function test_reopenedPageShowsStoredValues() {
        var page = createPage(1500, 1000)
        editClientName(page, "desk-2")
        clickCommand(page, "backButton", "Back")
        var dialog = findChild(page, "unsavedChangesDialog")
        tryCompare(dialog, "opened", true, timeout)
        mouseClick(dialogButton(dialog, "No"))
        tryCompare(QmlBridge.settings, "enabled", true, timeout)
        page.destroy()

        var again = createPage(1500, 1000)
        compare(Support.rowInput(again, "Client name").text, "desk-1")
        verify(!QmlBridge.settings.modified)
    }

    // Tall enough for the whole status category, so that the licences link is on screen.
    function createLicensesPage() {
        return createPage(1600, 1500)
    }

    function openLicenses(page) {
        mouseClick(Support.findText(page, "Third-party licenses"))
        var popup = findChild(page, "licensePopup")
        tryCompare(popup, "opened", true, timeout)
        waitForRendering(popup.contentItem, timeout)
        return popup
    }

    function test_licenseEntry() {
        var page = createLicensesPage()
        var popup = openLicenses(page)
        var content = popup.contentItem
        verify(Support.findText(content, "Qt (compiled against: 5.15.1, run-time: 5.15.1)") !== null)
        var toggle = Support.findText(content, "License: LGPLv3 <show>")
        verify(toggle !== null)
        compare(toggle.font.underline, true)
        var licenseText = findChild(content, "licenseText")
        verify(!licenseText.visible)
        compare(licenseText.textFormat, Text.RichText)
        compare(licenseText.text, QmlBridge.thirdPartyLicenseLgplV3())

        mouseClick(toggle)
        tryCompare(toggle, "text", "License: LGPLv3 <hide>", timeout)
        verify(licenseText.visible)
        mouseClick(toggle)
        tryCompare(toggle, "text", "License: LGPLv3 <show>", timeout)
        verify(!licenseText.visible)

        var link = Support.items(content).filter(function(item) {
            return item.text !== undefined && String(item.text).indexOf("Download source</a>") >= 0
        })
        compare(link.length, 1)
        compare(link[0].textFormat, Text.RichText)
        verify(String(link[0].text).indexOf("href=\"https://") >= 0)
    }

    function test_licensePopupCloses_data() {
        return [{"tag": "Close button"}, {"tag": "Escape"}, {"tag": "press outside"}]
    }

    function test_licensePopupCloses(data) {
        var page = createLicensesPage()
        var popup = openLicenses(page)
        compare(popup.width, 350)
        compare(popup.height, 550)
        verify(popup.modal)
        if (data.tag === "Close button")
            mousePress(findChild(popup.contentItem, "licenseCloseButton"))
        else if (data.tag === "Escape")
            keyClick(Qt.Key_Escape)
        else
            mouseClick(page, 10, 10)
        tryCompare(popup, "visible", false, timeout)
        compare(stack.pops, 0)
    }
}
