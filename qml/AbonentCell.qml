import QtQuick 2.12
import QtQuick.Controls 2.12
import QtQml.Models 2.12
import BrvDesktop.Ui 1.0

// One abonent of the grid: the listen button, the partner's type icon and name, the talk button and
// the favourite star. The grid sets the role properties; clicks and requests leave as signals.
// A Regular cell can be dragged by press-and-hold onto a cell of the same kind to take its place.
Item {
    id: cell

    property string abonentName: 'Abonent'
    property string abonentId: ""
    property bool isFavorite: false
    property int voiceState: BrvDesktopUi.AbonentVoiceState.Off
    property int abonentType: BrvDesktopUi.AbonentType.Abonent
    property int abonentCellType: BrvDesktopUi.AbonentCellType.Regular
    property int orderIdx: 0
    property int netStatus: BrvDesktopUi.AbonentNetworkStatus.NetDisconnected
    property int caps: BrvDesktopUi.AbonentCaps.WithControl
    property int modelIndex: -1

    property var parentModel: null
    property var parentView: null
    property var iconFlashTimer: null

    readonly property int contentWidth: Style.abonentCellWidth
    readonly property int contentHeight: Style.abonentCellHeight

    readonly property int buttonOff: 0
    readonly property int buttonFlash: 1
    readonly property int buttonOn: 2
    property int talkButtonState: buttonOff
    property int listenButtonState: buttonOff
    property bool talkIconFlashing: false
    property bool listenIconFlashing: false

    property int dragStartIndex: -1
    property int dragEndIndex: -1
    readonly property bool dragging: panel.Drag.active

    readonly property bool connected: netStatus === BrvDesktopUi.AbonentNetworkStatus.NetConnected
    readonly property bool regular: abonentCellType === BrvDesktopUi.AbonentCellType.Regular

    readonly property string _imageFolder: "resources/images/"
    readonly property int _buttonMargin: 10
    readonly property int _menuButtonHeight: 25
    readonly property int _draggedZ: 10
    property real _zBeforeDrag: 0

    signal abonentListenButtonClicked()
    signal abonentTalkButtonClicked()
    signal abonentRequestChangeIsFavorite()
    signal abonentRequestRestoreDefaults()
    signal abonentRequestDelete()

    function _has(bits) {
        return (voiceState & bits) === bits
    }

    // The button states, always from scratch.
    function updateButtonStates() {
        var talk = buttonOff
        var listen = buttonOff
        if (voiceState === BrvDesktopUi.AbonentVoiceState.Dialog) {
            talk = buttonOn
            listen = buttonOn
        } else if (voiceState !== BrvDesktopUi.AbonentVoiceState.Off) {
            if (_has(BrvDesktopUi.AbonentVoiceState.LocalTalk)) {
                talk = _has(BrvDesktopUi.AbonentVoiceState.RemoteListen) ? buttonOn : buttonFlash
            }
            if (_has(BrvDesktopUi.AbonentVoiceState.LocalListen)) {
                listen = buttonOn
            } else if (_has(BrvDesktopUi.AbonentVoiceState.RemoteTalk)
                       && caps === BrvDesktopUi.AbonentCaps.WithControl) {
                listen = buttonFlash
            }
        }
        talkButtonState = talk
        listenButtonState = listen
        _refreshButtons()
    }

    function _refreshButtons() {
        talkIconFlashing = talkButtonState === buttonFlash
        listenIconFlashing = listenButtonState === buttonFlash
        var talkLit = talkButtonState !== buttonOff && connected
        var listenLit = listenButtonState !== buttonOff && connected
        talkButton.pictureName = talkLit ? "56x56TalkONRed" : "56x56TalkOFF"
        listenButton.pictureName = listenLit ? "56x56ListenON" : "56x56ListenOFF"
        talkButton.circleShown = talkButtonState !== buttonOff
        listenButton.circleShown = listenButtonState === buttonOn
    }

    // A flash tick: flashing buttons of a connected cell alternate between lit and off.
    function _flashTick() {
        if (!connected) {
            return
        }
        var lit = iconFlashTimer.lightenUp
        if (talkIconFlashing) {
            talkButton.pictureName = lit ? "56x56TalkONRed" : "56x56TalkOFF"
        }
        if (listenIconFlashing) {
            listenButton.pictureName = lit ? "56x56ListenON" : "56x56ListenOFF"
        }
    }

    function _typePicture() {
        if (!connected) {
            return "36x36NoConnection"
        }
        switch (abonentType) {
        case BrvDesktopUi.AbonentType.Group:
            return "36x36Group"
        case BrvDesktopUi.AbonentType.GatewayChannel:
            return "36x36PG440"
        default:
            return "36x36Desktop"
        }
    }

    function _starPicture() {
        if (abonentCellType === BrvDesktopUi.AbonentCellType.PreAssigned) {
            return "36x36PreDefined"
        }
        if (abonentCellType === BrvDesktopUi.AbonentCellType.Enforced) {
            return "36x36Enforced"
        }
        if (isFavorite) {
            return starMouse.containsMouse ? "36x36FavoriteONHover" : "36x36FavoriteON"
        }
        return starMouse.containsMouse ? "36x36FavoriteOFF" : "36x36FavoriteHover"
    }

    function _panelColor() {
        var hovered = panelMouse.containsMouse
        switch (abonentCellType) {
        case BrvDesktopUi.AbonentCellType.Enforced:
            if (connected) {
                return hovered ? Style.cellHoverEnforcedBackgroundColor : Style.cellEnforcedBackgroundColor
            }
            return hovered ? Style.cellHoverDisconnectedEnforcedBackgroundColor
                           : Style.cellDisconnectedEnforcedBackgroundColor
        case BrvDesktopUi.AbonentCellType.PreAssigned:
            if (connected) {
                return hovered ? Style.cellHoverPreAssignedBackgroundColor : Style.cellPreAssignedBackgroundColor
            }
            return hovered ? Style.cellHoverDisconnectedPreAssignedBackgroundColor
                           : Style.cellDisconnectedPreAssignedBackgroundColor
        default:
            if (connected) {
                return hovered ? Style.cellHoverRegularBackgroundColor : Style.cellRegularBackgroundColor
            }
            return hovered ? Style.cellHoverDisconnectedRegularBackgroundColor
                           : Style.cellDisconnectedRegularBackgroundColor
        }
    }

    function _nameColor() {
        if (!connected) {
            return Style.cellDisconnectedAbonentNameColor
        }
        return _has(BrvDesktopUi.AbonentVoiceState.RemoteTalk) ? Style.cellTalkingAbonentNameColor
                                                               : Style.cellSilentAbonentNameColor
    }

    // The index of this cell among the items the grid shows.
    function _viewIndex() {
        return cell.DelegateModel.visibleIndex
    }

    // Press-and-hold at (x, y) of the panel; only Regular cells move. Returns whether a drag started.
    function startDrag(x, y) {
        if (!regular || dragging || !parentView) {
            return false
        }
        _zBeforeDrag = z
        z = _draggedZ
        var position = panel.mapToItem(parentView, 0, 0)
        panel.anchors.centerIn = undefined
        panel.parent = parentView
        panel.x = position.x
        panel.y = position.y
        panel.width = contentWidth
        panel.height = contentHeight
        panel.Drag.hotSpot.x = x
        panel.Drag.hotSpot.y = y
        dragBorder.borderColor = dragBorder.draggedColor
        dragBorder.visible = true
        panelMouse.drag.target = panel
        cell.DelegateModel.inPersistedItems = true
        dragStartIndex = _viewIndex()
        panel.Drag.active = true
        return true
    }

    // Ends a drag; with applyMove the cell takes the place of the cell it was dropped on.
    function endDrag(applyMove) {
        if (!dragging) {
            return
        }
        var first = dragStartIndex
        var second = dragEndIndex
        panel.Drag.active = false
        if (applyMove && first >= 0 && second >= 0) {
            moveOrder(first, second)
        }
        dragStartIndex = -1
        dragEndIndex = -1
        z = _zBeforeDrag
        dragBorder.visible = false
        panelMouse.drag.target = null
        panel.parent = cell
        panel.anchors.centerIn = cell
        cell.DelegateModel.inPersistedItems = false
    }

    // Gives the cell at first the order index of the cell at second and shifts the cells between by
    // one; both are indexes among the shown items.
    function moveOrder(first, second) {
        if (first === second) {
            return
        }
        var group = parentModel.visibleGroup
        var o1 = group.get(first).model.orderIdx
        var o2 = group.get(second).model.orderIdx
        var moves = [{ "modelIndex": group.get(first).model.index, "orderIdx": o2 }]
        for (var i = 0; i < parentModel.items.count; ++i) {
            var item = parentModel.items.get(i).model
            if (o1 < o2 && item.orderIdx > o1 && item.orderIdx <= o2) {
                moves.push({ "modelIndex": item.index, "orderIdx": item.orderIdx - 1 })
            } else if (o1 > o2 && item.orderIdx >= o2 && item.orderIdx < o1) {
                moves.push({ "modelIndex": item.index, "orderIdx": item.orderIdx + 1 })
            }
        }
        _abonents_list_model.moveOrderIdxs(moves)
        group.move(first, second, 1)
    }

    function _dragEntered(source) {
        var dragged = source.ownerCell
        if (dragged === cell || dragged.abonentCellType !== abonentCellType || dragged.isFavorite !== isFavorite) {
            return
        }
        dragBorder.borderColor = dragBorder.targetColor
        dragBorder.visible = true
        dragged.dragEndIndex = _viewIndex()
        if (parentView) {
            parentView.gotoIndex(_viewIndex())
        }
    }

    function _dragExited(source) {
        var dragged = source.ownerCell
        if (dragged === cell) {
            return
        }
        dragBorder.visible = false
        if (dragged.dragEndIndex === _viewIndex()) {
            dragged.dragEndIndex = -1
        }
    }

    width: Style.gridCellWidth
    height: Style.gridCellHeight

    onVoiceStateChanged: updateButtonStates()
    onNetStatusChanged: updateButtonStates()
    onCapsChanged: updateButtonStates()
    Component.onCompleted: updateButtonStates()

    Connections {
        target: cell.iconFlashTimer
        function onTriggered() {
            cell._flashTick()
        }
    }

    Connections {
        target: cell.parentModel
        ignoreUnknownSignals: true
        function onUpdated() {
            cell.endDrag(false)
        }
    }

    DropArea {
        anchors.centerIn: parent
        width: cell.contentWidth
        height: cell.contentHeight
        onEntered: cell._dragEntered(drag.source)
        onExited: cell._dragExited(drag.source)
    }

    Rectangle {
        id: panel

        readonly property Item ownerCell: cell

        anchors.centerIn: cell
        width: cell.contentWidth
        height: cell.contentHeight
        radius: 3
        color: cell._panelColor()
        Drag.source: panel

        Rectangle {
            x: panel.radius - 1
            width: panel.width - 2 * x
            height: 1
            color: Qt.lighter(panel.color)
        }

        MouseArea {
            id: panelMouse

            anchors.fill: parent
            hoverEnabled: true
            propagateComposedEvents: true
            onPressAndHold: cell.startDrag(mouse.x, mouse.y)
            onReleased: cell.endDrag(true)
            onCanceled: cell.endDrag(false)

            CellButton {
                id: listenButton

                objectName: "listenButton"
                pictureName: "56x56ListenOFF"
                anchors.left: parent.left
                anchors.leftMargin: cell._buttonMargin
                anchors.verticalCenter: parent.verticalCenter
                onHoveredChanged: cell.updateButtonStates()
                onClicked: cell.abonentListenButtonClicked()
            }

            Item {
                anchors.left: listenButton.right
                anchors.right: talkButton.left
                anchors.verticalCenter: parent.verticalCenter
                height: panel.height - 2 * cell._menuButtonHeight

                Image {
                    id: typeIcon

                    objectName: "typeIcon"
                    anchors.horizontalCenter: parent.horizontalCenter
                    anchors.top: parent.top
                    source: cell._imageFolder + cell._typePicture() + ".png"
                }

                Text {
                    objectName: "nameText"
                    anchors.top: typeIcon.bottom
                    anchors.bottom: parent.bottom
                    width: parent.width
                    text: cell.abonentName
                    color: cell._nameColor()
                    font.pixelSize: 20
                    font.capitalization: Font.AllUppercase
                    fontSizeMode: Text.Fit
                    wrapMode: Text.Wrap
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignTop
                }
            }

            CellButton {
                id: talkButton

                objectName: "talkButton"
                pictureName: "56x56TalkOFF"
                anchors.right: parent.right
                anchors.rightMargin: cell._buttonMargin
                anchors.verticalCenter: parent.verticalCenter
                onHoveredChanged: cell.updateButtonStates()
                onClicked: cell.abonentTalkButtonClicked()
            }

            Image {
                id: star

                objectName: "star"
                x: cell._buttonMargin
                y: 0
                width: 36
                height: 36
                visible: !cell.regular || cell.isFavorite || starMouse.containsMouse || panelMouse.containsMouse
                         || cell.dragging
                source: cell._imageFolder + cell._starPicture() + ".png"

                MouseArea {
                    id: starMouse

                    anchors.fill: parent
                    hoverEnabled: true
                    onClicked: if (cell.regular) cell.abonentRequestChangeIsFavorite()
                }
            }

            Text {
                id: menuButton

                anchors.horizontalCenter: parent.horizontalCenter
                anchors.bottom: parent.bottom
                width: 175
                height: cell._menuButtonHeight
                visible: false
                text: "..."
                font.pixelSize: 40
                color: Qt.rgba(105 / 255, 105 / 255, 105 / 255, 1)
                horizontalAlignment: Text.AlignHCenter

                MouseArea {
                    anchors.fill: parent
                    enabled: menuButton.visible
                    onClicked: cellMenu.show()
                    onPressAndHold: cellMenu.show()
                }

                AbonentSettingsMenu {
                    id: cellMenu

                    onAboutToShow: favoriteAction.checked = cell.isFavorite

                    Action {
                        id: favoriteAction

                        text: qsTr("In favorites")
                        checkable: true
                        enabled: cell.regular
                        onTriggered: cell.abonentRequestChangeIsFavorite()
                    }
                    Action {
                        text: qsTr("Settings")
                    }
                    Action {
                        text: qsTr("Restore defaults")
                        onTriggered: cell.abonentRequestRestoreDefaults()
                    }
                    MenuSeparator {
                        contentItem: Rectangle {
                            implicitHeight: 1
                            color: Qt.lighter(Style.settingsMenuBackgroundColor)
                        }
                    }
                    Action {
                        text: qsTr("Delete")
                        onTriggered: cell.abonentRequestDelete()
                    }
                }
            }
        }

        Rectangle {
            id: dragBorder

            readonly property color draggedColor: Qt.rgba(200 / 255, 0, 0, 1)
            readonly property color targetColor: Qt.rgba(238 / 255, 238 / 255, 238 / 255, 1)
            property color borderColor: draggedColor

            objectName: "dragBorder"
            anchors.fill: parent
            radius: panel.radius
            color: "transparent"
            border.width: 2
            border.color: borderColor
            visible: false
        }
    }

    // A 56 x 56 button picture with its 10 % white circle behind it.
    component CellButton: Item {
        id: button

        property string pictureName: ""
        property bool circleShown: false
        readonly property bool hovered: buttonMouse.containsMouse
        readonly property alias source: icon.source

        signal clicked()

        width: 56
        height: 56

        Circle {
            objectName: "circle"
            anchors.fill: parent
            color: Qt.rgba(1, 1, 1, 0.1)
            visible: button.circleShown
        }

        Image {
            id: icon

            anchors.centerIn: parent
            source: button.pictureName ? "resources/images/" + button.pictureName + (button.hovered ? "Hover" : "") + ".png"
                                       : ""
        }

        MouseArea {
            id: buttonMouse

            anchors.fill: parent
            hoverEnabled: true
            onClicked: button.clicked()
        }
    }
}
