import QtQuick 2.12
import QtTest 1.12
import BrvDesktop.Ui 1.0
import "qrc:/qml"

Item {
    id: root

    width: 400
    height: 200

TestCase {
    id: testCase

    name: "AbonentCell"
    when: windowShown

    readonly property int off: 0
    readonly property int flash: 1
    readonly property int on: 2
    readonly property int connected: BrvDesktopUi.AbonentNetworkStatus.NetConnected
    readonly property int disconnected: BrvDesktopUi.AbonentNetworkStatus.NetDisconnected
    readonly property int withControl: BrvDesktopUi.AbonentCaps.WithControl
    readonly property int withoutControl: BrvDesktopUi.AbonentCaps.WithoutControl

    Timer {
        id: flashTimer

        property bool lightenUp: false

        interval: 1000000
        onTriggered: lightenUp = !lightenUp
    }

    Component {
        id: cellComponent

        AbonentCell {}
    }

    SignalSpy {
        id: spy
    }

    function makeCell(properties) {
        var values = { "iconFlashTimer": flashTimer, "netStatus": connected }
        for (var key in properties) {
            values[key] = properties[key]
        }
        var cell = createTemporaryObject(cellComponent, root, values)
        verify(cell !== null)
        return cell
    }

    function picture(item) {
        var source = String(item.source)
        return source.substring(source.lastIndexOf("/") + 1, source.lastIndexOf("."))
    }

    function circleShown(button) {
        return findChild(button, "circle").visible
    }

    // A flash tick with the lit flag set to lit.
    function tick(lit) {
        flashTimer.lightenUp = !lit
        flashTimer.triggered()
        compare(flashTimer.lightenUp, lit)
    }

    function test_buttons_data() {
        return [
            { tag: "off", voiceState: 0, caps: withControl, netStatus: connected,
              talk: off, listen: off, talkPicture: "56x56TalkOFF", listenPicture: "56x56ListenOFF",
              talkCircle: false, listenCircle: false },
            { tag: "dialog lights both", voiceState: 15, caps: withControl, netStatus: connected,
              talk: on, listen: on, talkPicture: "56x56TalkONRed", listenPicture: "56x56ListenON",
              talkCircle: true, listenCircle: true },
            { tag: "partner talks with control", voiceState: 2, caps: withControl, netStatus: connected,
              talk: off, listen: flash, talkPicture: "56x56TalkOFF", listenPicture: "56x56ListenON",
              talkCircle: false, listenCircle: false },
            { tag: "partner talks without control", voiceState: 2, caps: withoutControl, netStatus: connected,
              talk: off, listen: off, talkPicture: "56x56TalkOFF", listenPicture: "56x56ListenOFF",
              talkCircle: false, listenCircle: false },
            { tag: "operator talks unheard", voiceState: 1, caps: withControl, netStatus: connected,
              talk: flash, listen: off, talkPicture: "56x56TalkONRed", listenPicture: "56x56ListenOFF",
              talkCircle: true, listenCircle: false },
            { tag: "operator talks heard", voiceState: 9, caps: withControl, netStatus: connected,
              talk: on, listen: off, talkPicture: "56x56TalkONRed", listenPicture: "56x56ListenOFF",
              talkCircle: true, listenCircle: false },
            { tag: "talk and listen without remote bits", voiceState: 5, caps: withControl, netStatus: connected,
              talk: flash, listen: on, talkPicture: "56x56TalkONRed", listenPicture: "56x56ListenON",
              talkCircle: true, listenCircle: true },
            { tag: "operator listens", voiceState: 4, caps: withoutControl, netStatus: connected,
              talk: off, listen: on, talkPicture: "56x56TalkOFF", listenPicture: "56x56ListenON",
              talkCircle: false, listenCircle: true },
            { tag: "disconnected flash shows off", voiceState: 3, caps: withControl, netStatus: disconnected,
              talk: flash, listen: flash, talkPicture: "56x56TalkOFF", listenPicture: "56x56ListenOFF",
              talkCircle: true, listenCircle: false },
            { tag: "disconnected on shows off", voiceState: 15, caps: withControl, netStatus: disconnected,
              talk: on, listen: on, talkPicture: "56x56TalkOFF", listenPicture: "56x56ListenOFF",
              talkCircle: true, listenCircle: true }
        ]
    }

    function test_buttons(data) {
        var cell = makeCell({ "voiceState": data.voiceState, "caps": data.caps, "netStatus": data.netStatus })
        compare(cell.talkButtonState, data.talk, "talk state")
        compare(cell.listenButtonState, data.listen, "listen state")
        compare(cell.talkIconFlashing, data.talk === flash)
        compare(cell.listenIconFlashing, data.listen === flash)
        var talkButton = findChild(cell, "talkButton")
        var listenButton = findChild(cell, "listenButton")
        compare(picture(talkButton), data.talkPicture)
        compare(picture(listenButton), data.listenPicture)
        compare(circleShown(talkButton), data.talkCircle, "talk circle")
        compare(circleShown(listenButton), data.listenCircle, "listen circle")
    }

    function test_flashing_buttons_blink_on_ticks_data() {
        return [
            { tag: "listen", voiceState: 2, button: "listenButton", lit: "56x56ListenON", dark: "56x56ListenOFF" },
            { tag: "talk", voiceState: 1, button: "talkButton", lit: "56x56TalkONRed", dark: "56x56TalkOFF" }
        ]
    }

    function test_flashing_buttons_blink_on_ticks(data) {
        var cell = makeCell({ "voiceState": data.voiceState })
        var button = findChild(cell, data.button)
        tick(false)
        compare(picture(button), data.dark)
        tick(true)
        compare(picture(button), data.lit)
        tick(false)
        compare(picture(button), data.dark)
    }

    function test_lit_button_does_not_blink() {
        var cell = makeCell({ "voiceState": 9 })
        var button = findChild(cell, "talkButton")
        tick(false)
        compare(picture(button), "56x56TalkONRed")
    }

    function test_disconnected_cell_does_not_blink() {
        var cell = makeCell({ "voiceState": 3, "netStatus": disconnected })
        tick(true)
        compare(picture(findChild(cell, "talkButton")), "56x56TalkOFF")
        compare(picture(findChild(cell, "listenButton")), "56x56ListenOFF")
    }

    function test_partner_listening_lights_blinking_talk() {
        var cell = makeCell({ "voiceState": 1 })
        compare(cell.talkButtonState, flash)
        cell.voiceState = 9
        compare(cell.talkButtonState, on)
        compare(cell.talkIconFlashing, false)
    }

    function test_hover_picture_data() {
        return [
            { tag: "talk", button: "talkButton", picture: "56x56TalkOFFHover" },
            { tag: "listen", button: "listenButton", picture: "56x56ListenOFFHover" }
        ]
    }

    function test_hover_picture(data) {
        var cell = makeCell({})
        var button = findChild(cell, data.button)
        mouseMove(button, button.width / 2, button.height / 2)
        tryCompare(button, "hovered", true, 5000)
        compare(picture(button), data.picture)
        mouseMove(root, 0, 0)
    }

    function test_type_icon_data() {
        return [
            { tag: "abonent", type: BrvDesktopUi.AbonentType.Abonent, netStatus: connected, picture: "36x36Desktop" },
            { tag: "group", type: BrvDesktopUi.AbonentType.Group, netStatus: connected, picture: "36x36Group" },
            { tag: "gateway", type: BrvDesktopUi.AbonentType.GatewayChannel, netStatus: connected,
              picture: "36x36PG440" },
            { tag: "other", type: 7, netStatus: connected, picture: "36x36Desktop" },
            { tag: "disconnected", type: BrvDesktopUi.AbonentType.Group, netStatus: disconnected,
              picture: "36x36NoConnection" }
        ]
    }

    function test_type_icon(data) {
        var cell = makeCell({ "abonentType": data.type, "netStatus": data.netStatus })
        compare(picture(findChild(cell, "typeIcon")), data.picture)
    }

    function test_name_colour_data() {
        return [
            { tag: "talking", voiceState: 2, netStatus: connected, color: Style.cellTalkingAbonentNameColor },
            { tag: "silent", voiceState: 4, netStatus: connected, color: Style.cellSilentAbonentNameColor },
            { tag: "disconnected", voiceState: 2, netStatus: disconnected,
              color: Style.cellDisconnectedAbonentNameColor }
        ]
    }

    function test_name_colour(data) {
        var cell = makeCell({ "voiceState": data.voiceState, "netStatus": data.netStatus, "abonentName": "Desk 1" })
        var name = findChild(cell, "nameText")
        compare(name.text, "Desk 1")
        verify(Qt.colorEqual(name.color, data.color), String(name.color))
    }

    function test_star_data() {
        return [
            { tag: "preassigned", cellType: BrvDesktopUi.AbonentCellType.PreAssigned, favorite: false,
              shown: true, picture: "36x36PreDefined" },
            { tag: "enforced", cellType: BrvDesktopUi.AbonentCellType.Enforced, favorite: false,
              shown: true, picture: "36x36Enforced" },
            { tag: "favourite", cellType: BrvDesktopUi.AbonentCellType.Regular, favorite: true,
              shown: true, picture: "36x36FavoriteON" },
            { tag: "regular", cellType: BrvDesktopUi.AbonentCellType.Regular, favorite: false,
              shown: false, picture: "36x36FavoriteHover" }
        ]
    }

    function test_star(data) {
        var cell = makeCell({ "abonentCellType": data.cellType, "isFavorite": data.favorite })
        var star = findChild(cell, "star")
        compare(star.visible, data.shown)
        compare(picture(star), data.picture)
    }

    function test_star_click_requests_favourite_for_regular_only_data() {
        return [
            { tag: "regular", cellType: BrvDesktopUi.AbonentCellType.Regular, count: 1 },
            { tag: "enforced", cellType: BrvDesktopUi.AbonentCellType.Enforced, count: 0 },
            { tag: "preassigned", cellType: BrvDesktopUi.AbonentCellType.PreAssigned, count: 0 }
        ]
    }

    function test_star_click_requests_favourite_for_regular_only(data) {
        var cell = makeCell({ "abonentCellType": data.cellType })
        spy.clear()
        spy.target = cell
        spy.signalName = "abonentRequestChangeIsFavorite"
        var star = findChild(cell, "star")
        mouseMove(star, star.width / 2, star.height / 2)
        tryCompare(star, "visible", true, 5000)
        mouseClick(star)
        compare(spy.count, data.count)
        mouseMove(root, 0, 0)
    }

    function test_button_clicks_emit_signals_data() {
        return [
            { tag: "listen", button: "listenButton", signalName: "abonentListenButtonClicked" },
            { tag: "talk", button: "talkButton", signalName: "abonentTalkButtonClicked" }
        ]
    }

    function test_button_clicks_emit_signals(data) {
        var cell = makeCell({})
        spy.clear()
        spy.target = cell
        spy.signalName = data.signalName
        mouseClick(findChild(cell, data.button))
        compare(spy.count, 1)
    }

    function test_panel_colour_data() {
        return [
            { tag: "regular", cellType: BrvDesktopUi.AbonentCellType.Regular, netStatus: connected,
              color: Style.cellRegularBackgroundColor },
            { tag: "enforced", cellType: BrvDesktopUi.AbonentCellType.Enforced, netStatus: connected,
              color: Style.cellEnforcedBackgroundColor },
            { tag: "preassigned disconnected", cellType: BrvDesktopUi.AbonentCellType.PreAssigned,
              netStatus: disconnected, color: Style.cellDisconnectedPreAssignedBackgroundColor }
        ]
    }

    function test_panel_colour(data) {
        var cell = makeCell({ "abonentCellType": data.cellType, "netStatus": data.netStatus })
        var border = findChild(cell, "dragBorder")
        verify(Qt.colorEqual(border.parent.color, data.color), String(border.parent.color))
        verify(!border.visible)
    }
}
}
