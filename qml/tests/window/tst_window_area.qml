import QtQuick 2.12
import QtTest 1.12
import BrvDesktop.Ui 1.0
import "qrc:/qml"

Item {
    id: root

    width: 1200
    height: 800

    readonly property int regular: BrvDesktopUi.AbonentCellType.Regular
    readonly property int enforced: BrvDesktopUi.AbonentCellType.Enforced
    readonly property int preAssigned: BrvDesktopUi.AbonentCellType.PreAssigned
    readonly property int localTalk: BrvDesktopUi.AbonentVoiceState.LocalTalk
    readonly property int remoteTalk: BrvDesktopUi.AbonentVoiceState.RemoteTalk
    readonly property int localListen: BrvDesktopUi.AbonentVoiceState.LocalListen
    readonly property int remoteListen: BrvDesktopUi.AbonentVoiceState.RemoteListen
    readonly property int timeoutMs: 5000

    Component {
        id: pageComponent

        ApplicationWindowArea {}
    }

    QtObject {
        id: fakeStack

        property var pushed: []

        function push(item, properties) {
            pushed = pushed.concat([{ "item": String(item), "properties": properties }])
        }
    }

    SignalSpy {
        id: alertSpy

        signalName: "taskbarAlerted"
    }

    TestCase {
        id: testCase

        name: "ApplicationWindowArea"
        when: windowShown

        function init() {
            QmlBridge.reset()
            _abonents_list_model.resetRows([])
            _abonents_list_model.clearRecords()
            fakeStack.pushed = []
            alertSpy.clear()
        }

        function makePage(width, height) {
            var page = createTemporaryObject(pageComponent, root,
                                             { "width": width || root.width, "height": height || root.height,
                                               "stackView": fakeStack })
            verify(page !== null)
            alertSpy.target = page
            return page
        }

        function row(id, properties) {
            var values = { "id": id, "name": id, "type": BrvDesktopUi.AbonentType.Abonent, "orderIdx": 1 }
            for (var key in properties) {
                values[key] = properties[key]
            }
            return values
        }

        function shownIds(page) {
            var group = page.grid.model.visibleGroup
            var ids = []
            for (var i = 0; i < group.count; ++i) {
                ids.push(group.get(i).model.id)
            }
            return ids
        }

        function findCell(page, id) {
            var children = page.grid.contentItem.children
            for (var i = 0; i < children.length; ++i) {
                if (children[i].abonentId === id) {
                    return children[i]
                }
            }
            return null
        }

        function waitForCell(page, id) {
            tryVerify(function () { return findCell(page, id) !== null }, timeoutMs, "cell " + id)
            return findCell(page, id)
        }

        function footer(page) {
            return findChild(page, "footer").item
        }

        function homeButton(page) {
            return findChild(footer(page), "homeButton")
        }

        function test_sort_order_data() {
            return [
                { tag: "kinds", rows: [
                    row("regular", { "cellType": regular, "orderIdx": 1 }),
                    row("enforced", { "cellType": enforced, "orderIdx": 2 }),
                    row("favourite", { "cellType": regular, "isFavorite": true, "orderIdx": 3 }),
                    row("preassigned", { "cellType": preAssigned, "orderIdx": 4 })
                  ], shown: ["preassigned", "favourite", "enforced", "regular"] },
                { tag: "equal score ascending order", rows: [
                    row("third", { "orderIdx": 3 }),
                    row("first", { "orderIdx": 1 }),
                    row("second", { "orderIdx": 2 })
                  ], shown: ["first", "second", "third"] },
                { tag: "voice state takes no part", rows: [
                    row("silent", { "orderIdx": 1 }),
                    row("talking", { "orderIdx": 2, "voiceState": remoteTalk })
                  ], shown: ["silent", "talking"] }
            ]
        }

        function test_sort_order(data) {
            var page = makePage()
            _abonents_list_model.resetRows(data.rows)
            tryCompare(page.grid.model.visibleGroup, "count", data.rows.length, timeoutMs)
            compare(shownIds(page), data.shown)
        }

        function test_voice_state_change_does_not_sort() {
            var page = makePage()
            _abonents_list_model.resetRows([row("a", { "orderIdx": 1 }), row("b", { "orderIdx": 2 })])
            tryCompare(page.grid.model.visibleGroup, "count", 2, timeoutMs)
            _abonents_list_model.updateRow(1, { "orderIdx": 0 })
            _abonents_list_model.updateRow(1, { "voiceState": remoteTalk })
            compare(shownIds(page), ["a", "b"])
            _abonents_list_model.updateRow(1, { "isFavorite": true })
            _abonents_list_model.updateRow(1, { "isFavorite": false })
            compare(shownIds(page), ["b", "a"])
        }

        function test_wanted_state_data() {
            return [
                { tag: "listen from off", button: "listenButton", state: 0, wanted: localListen },
                { tag: "listen while talking", button: "listenButton", state: localTalk,
                  wanted: localListen | localTalk },
                { tag: "listen while listening", button: "listenButton", state: localListen | remoteTalk, wanted: 0 },
                { tag: "talk from off", button: "talkButton", state: remoteTalk, wanted: localListen | localTalk },
                { tag: "talk while talking and listening", button: "talkButton", state: localTalk | localListen,
                  wanted: localListen },
                { tag: "talk while talking only", button: "talkButton", state: localTalk | remoteListen, wanted: 0 }
            ]
        }

        function test_wanted_state(data) {
            var page = makePage()
            _abonents_list_model.resetRows([row("group-7", { "type": BrvDesktopUi.AbonentType.Group,
                                                             "voiceState": data.state })])
            var cell = waitForCell(page, "group-7")
            mouseClick(findChild(cell, data.button))
            compare(QmlBridge.requests.length, 1)
            compare(QmlBridge.requests[0].id, "group-7")
            compare(QmlBridge.requests[0].type, BrvDesktopUi.AbonentType.Group)
            compare(QmlBridge.requests[0].state, data.wanted)
            compare(cell.voiceState, data.state, "nothing changes until the server answers")
        }

        function test_footer_switch_data() {
            return [
                { tag: "747 compact", width: 747, columns: 1, wide: false },
                { tag: "748 wide", width: 748, columns: 2, wide: true }
            ]
        }

        function test_footer_switch(data) {
            QmlBridge.settings.abonentName = "Operator 1"
            var page = makePage(data.width)
            compare(page.grid.columnCount, data.columns)
            var item = footer(page)
            compare(item.wide, data.wide)
            var name = findChild(item, "abonentNameText")
            compare(name.visible, data.wide)
            compare(name.text, "Operator 1")
        }

        function test_compact_footer_shows_name_in_tooltip() {
            QmlBridge.settings.abonentName = "Operator 1"
            var page = makePage(500)
            var status = findChild(footer(page), "statusPart")
            mouseClick(status)
            var tip = findChild(footer(page), "nameTip")
            tryCompare(tip, "visible", true, timeoutMs)
        }

        function test_footer_rebuilt_takes_over_flashing() {
            var page = makePage(1200, 300)
            var rows = []
            for (var i = 0; i < 12; ++i) {
                rows.push(row("r" + i, { "orderIdx": i + 1 }))
            }
            rows[11].voiceState = localTalk
            _abonents_list_model.resetRows(rows)
            tryCompare(homeButton(page), "flashing", true, timeoutMs)
            var oldButton = homeButton(page)
            page.width = 500
            verify(homeButton(page) !== oldButton)
            compare(page.homeButton, homeButton(page))
            compare(homeButton(page).flashing, true)
        }

        function test_status_colour_data() {
            return [
                { tag: "all on", connected: true, enabled: true, rtp: true, color: Style.connectionOnColor },
                { tag: "not connected", connected: false, enabled: true, rtp: true, color: Style.connectionOffColor },
                { tag: "not enabled", connected: true, enabled: false, rtp: true, color: Style.enabledOffColor },
                { tag: "no stream", connected: true, enabled: true, rtp: false, color: Style.enabledOffColor }
            ]
        }

        function test_status_colour(data) {
            var page = makePage()
            QmlBridge.connectedToServer = data.connected
            QmlBridge.enabled = data.enabled
            QmlBridge.rtpInputStreamActive = data.rtp
            var circle = findChild(footer(page), "statusCircle")
            verify(Qt.colorEqual(circle.color, data.color), String(circle.color))
        }

        function test_mute_switches_data() {
            return [
                { tag: "speaker", button: "speakerSwitch", property: "outputMuted", pageProperty: "speakerMuted",
                  on: "56x56ListenON", muted: "56x56DisableSpeaker" },
                { tag: "microphone", button: "micSwitch", property: "inputMuted", pageProperty: "micMuted",
                  on: "56x56TalkON", muted: "56x56Mute" }
            ]
        }

        function test_mute_switches(data) {
            var page = makePage()
            var button = findChild(footer(page), data.button)
            compare(button.pictureName, data.on)
            QmlBridge[data.property] = true
            compare(page[data.pageProperty], true, "follows the bridge until clicked")
            compare(button.pictureName, data.muted)
            mouseClick(button)
            compare(page[data.pageProperty], false)
            compare(QmlBridge[data.property], false)
            QmlBridge[data.property] = true
            compare(page[data.pageProperty], false, "no longer follows the bridge")
        }

        function test_settings_button_pushes_settings_page() {
            var page = makePage()
            mouseClick(findChild(footer(page), "settingsButton"))
            compare(fakeStack.pushed.length, 1)
            compare(fakeStack.pushed[0].item, "qrc:/qml/SettingsWindowArea.qml")
            compare(fakeStack.pushed[0].properties.stackView, fakeStack)
        }

        function test_favourite_star_flips_model_and_sorts() {
            var page = makePage()
            _abonents_list_model.resetRows([row("a", { "orderIdx": 1 }), row("b", { "orderIdx": 2 })])
            var cell = waitForCell(page, "b")
            cell.abonentRequestChangeIsFavorite()
            compare(_abonents_list_model.get(1).isFavorite, true)
            compare(shownIds(page), ["b", "a"])
        }

        function test_delete_request_opens_confirmation() {
            var page = makePage()
            _abonents_list_model.resetRows([row("a")])
            var cell = waitForCell(page, "a")
            var dialog = findChild(page, "deleteDialog")
            compare(dialog.opened, false)
            cell.abonentRequestDelete()
            tryCompare(dialog, "opened", true, timeoutMs)
            compare(dialog.title, "Warning")
            compare(dialog.message,
                    "Are you sure you want to delete specified abonent and all its related connections?")
            mouseClick(findChild(dialog.contentItem, "dialogButton0"))
            tryCompare(dialog, "visible", false, timeoutMs)
            compare(_abonents_list_model.rowCount(), 1)
        }

        function test_order_move_data() {
            return [
                { tag: "down", from: 2, to: 5, moves: [[1, 5], [2, 2], [3, 3], [4, 4]],
                  shown: ["o1", "o3", "o4", "o5", "o2", "o6"] },
                { tag: "up", from: 5, to: 2, moves: [[4, 2], [1, 3], [2, 4], [3, 5]],
                  shown: ["o1", "o5", "o2", "o3", "o4", "o6"] }
            ]
        }

        // Rows o1..o6 with order indexes 1..6 in model order.
        function test_order_move(data) {
            var page = makePage()
            var rows = []
            for (var i = 1; i <= 6; ++i) {
                rows.push(row("o" + i, { "orderIdx": i }))
            }
            _abonents_list_model.resetRows(rows)
            var cell = waitForCell(page, "o" + data.from)
            cell.moveOrder(data.from - 1, data.to - 1)
            compare(_abonents_list_model.orderMoves.length, 1)
            var moves = _abonents_list_model.orderMoves[0].map(function (m) { return [m.modelIndex, m.orderIdx] })
            compare(moves, data.moves)
            compare(shownIds(page), data.shown)
        }

        function test_press_and_hold_drag_moves_regular_cell() {
            var page = makePage()
            _abonents_list_model.resetRows([row("a", { "orderIdx": 1 }), row("b", { "orderIdx": 2 })])
            var source = waitForCell(page, "a")
            var target = waitForCell(page, "b")
            mousePress(source, source.width / 2, source.height - 20)
            tryCompare(source, "dragging", true, timeoutMs)
            compare(findChild(source, "dragBorder").visible, true)
            var step = (target.x - source.x) / 4
            for (var i = 1; i <= 4; ++i) {
                mouseMove(source, source.width / 2 + step * i, source.height - 20)
            }
            tryCompare(source, "dragEndIndex", 1, timeoutMs)
            mouseRelease(source, source.width / 2 + step * 4, source.height - 20)
            compare(source.dragging, false)
            compare(_abonents_list_model.orderMoves.length, 1)
            compare(shownIds(page), ["b", "a"])
        }

        function test_only_regular_cells_drag_data() {
            return [
                { tag: "regular", cellType: regular, drags: true },
                { tag: "enforced", cellType: enforced, drags: false },
                { tag: "preassigned", cellType: preAssigned, drags: false }
            ]
        }

        function test_only_regular_cells_drag(data) {
            var page = makePage()
            _abonents_list_model.resetRows([row("a", { "cellType": data.cellType })])
            var cell = waitForCell(page, "a")
            compare(cell.startDrag(10, 10), data.drags)
            compare(cell.dragging, data.drags)
            cell.endDrag(false)
            compare(cell.dragging, false)
        }

        function test_calling_row_alerts_taskbar_until_operator_listens() {
            var page = makePage()
            _abonents_list_model.resetRows([row("a"), row("b", { "voiceState": remoteTalk })])
            compare(page.callingAbonents.count, 1)
            compare(alertSpy.count, 1)
            _abonents_list_model.updateRow(1, { "voiceState": remoteTalk | remoteListen })
            compare(page.callingAbonents.count, 1, "still calling")
            compare(alertSpy.count, 1, "no real change")
            _abonents_list_model.updateRow(1, { "voiceState": remoteTalk | localListen })
            compare(page.callingAbonents.count, 0)
        }

        function test_home_button_flashes_for_hidden_talk_and_stops_in_view() {
            var page = makePage(1200, 400)
            var rows = []
            for (var i = 0; i < 12; ++i) {
                rows.push(row("r" + i, { "orderIdx": i + 1 }))
            }
            _abonents_list_model.resetRows(rows)
            _abonents_list_model.updateRow(11, { "voiceState": localTalk })
            var home = homeButton(page)
            tryCompare(home, "flashing", true, timeoutMs)
            page.flashTimer.lightenUp = false
            page.flashTimer.triggered()
            compare(String(home.source), "qrc:/qml/resources/images/Home36x36Red.png")
            page.flashTimer.triggered()
            compare(String(home.source), "qrc:/qml/resources/images/Home36x36.png")
            page.grid.positionViewAtEnd()
            tryCompare(home, "flashing", false, timeoutMs)
            compare(String(home.source), "qrc:/qml/resources/images/Home36x36.png")
        }

        function test_talk_on_cell_in_view_does_not_flash_home_button() {
            var page = makePage()
            _abonents_list_model.resetRows([row("a")])
            waitForCell(page, "a")
            tryCompare(page.hiddenTalkingAbonents, "count", 0, timeoutMs)
            _abonents_list_model.updateRow(0, { "voiceState": localTalk })
            compare(page.hiddenTalkingAbonents.count, 0)
            compare(homeButton(page).flashing, false)
        }

        function test_home_button_reorders_and_scrolls_to_top() {
            var page = makePage(1200, 400)
            var rows = []
            for (var i = 0; i < 12; ++i) {
                rows.push(row("r" + i, { "orderIdx": i + 1 }))
            }
            _abonents_list_model.resetRows(rows)
            page.grid.positionViewAtEnd()
            verify(page.grid.contentY > 0)
            mouseClick(homeButton(page))
            compare(_abonents_list_model.reorderCount, 1)
            tryCompare(page.grid, "contentY", 0, timeoutMs)
            compare(String(homeButton(page).source), "qrc:/qml/resources/images/Home36x36Disabled.png")
        }

        // A reset to a shorter list removes no row one by one: the sets must not keep its rows.
        function test_reset_to_shorter_list_clears_attention() {
            var page = makePage(1200, 400)
            var rows = []
            for (var i = 0; i < 12; ++i) {
                rows.push(row("r" + i, { "orderIdx": i + 1 }))
            }
            rows[11].voiceState = remoteTalk
            _abonents_list_model.resetRows(rows)
            compare(page.callingAbonents.count, 1)
            tryCompare(homeButton(page), "flashing", true, timeoutMs)
            _abonents_list_model.resetRows([row("r0", { "orderIdx": 1 })])
            compare(page.callingAbonents.count, 0)
            compare(page.hiddenTalkingAbonents.count, 0)
            compare(homeButton(page).flashing, false)
            alertSpy.clear()
            page._taskbarAlert()
            compare(alertSpy.count, 0, "the taskbar no longer flashes")
        }

        // Removing a row before a calling one shifts the rows; the calling partner is still the one
        // that stops calling.
        function test_removal_before_calling_row_keeps_its_entry() {
            var page = makePage()
            _abonents_list_model.resetRows([row("a"), row("b", { "voiceState": remoteTalk })])
            compare(page.callingAbonents.count, 1)
            _abonents_list_model.removeRowAt(0)
            compare(page.callingAbonents.count, 1)
            _abonents_list_model.updateRow(0, { "voiceState": remoteTalk | localListen })
            compare(page.callingAbonents.count, 0)
        }

        function test_removed_calling_row_leaves_the_sets() {
            var page = makePage()
            _abonents_list_model.resetRows([row("a", { "voiceState": remoteTalk }), row("b")])
            compare(page.callingAbonents.count, 1)
            _abonents_list_model.removeRowAt(0)
            compare(page.callingAbonents.count, 0)
            compare(page.hiddenTalkingAbonents.count, 0)
        }
    }
}
