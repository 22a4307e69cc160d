import QtQuick 2.12
import QtQuick.Controls 2.12
import QtQuick.Layouts 1.12
import QtQuick.Window 2.12
import QtQml.Models 2.12
import BrvDesktop.Ui 1.0
import nuvexsoft.intercom.desktop.AbonentsListModel 1.0

// The main page: the logo, the grid of abonent cells and the footer with the connection status, the
// operator's name, the speaker and microphone switches, the home button and the settings button.
// It keeps the cells that need the operator's attention, keyed by abonent (type and id), and
// flashes the taskbar entry and the home button for them.
Rectangle {
    id: page

    property bool speakerMuted: QmlBridge.outputMuted
    property bool micMuted: QmlBridge.inputMuted
    property var stackView: null

    // Partners that talk to the operator while the operator does not listen.
    readonly property alias callingAbonents: callingSet
    // Cells with one-sided talk (either direction) that are out of view.
    readonly property alias hiddenTalkingAbonents: hiddenTalkingSet
    property var homeButton: false
    readonly property alias flashTimer: flashTimer
    readonly property alias grid: grid

    readonly property int _margin: 8
    readonly property int _headerHeight: 50
    readonly property int _footerHeight: 70
    readonly property int _switchesWidth: 280
    readonly property int _compactSwitchesMaximumWidth: 215
    readonly property int _scrollDurationMs: 500
    readonly property int _tooltipTimeoutMs: 5000
    readonly property string _imageFolder: "resources/images/"

    // Raised with every taskbar alert.
    signal taskbarAlerted()

    function abonentKey(type, id) {
        return Number(type) + "/" + id
    }

    // The partner talks and the operator does not listen.
    function localTalking(row) {
        var state = Number(row.voiceState)
        return Number(row.caps) === BrvDesktopUi.AbonentCaps.WithControl
                && Number(row.netStatus) === BrvDesktopUi.AbonentNetworkStatus.NetConnected
                && (state & BrvDesktopUi.AbonentVoiceState.RemoteTalk) !== 0
                && (state & BrvDesktopUi.AbonentVoiceState.LocalListen) === 0
    }

    // The operator talks and the partner does not listen.
    function remoteTalking(row) {
        var state = Number(row.voiceState)
        return Number(row.netStatus) === BrvDesktopUi.AbonentNetworkStatus.NetConnected
                && (state & BrvDesktopUi.AbonentVoiceState.LocalTalk) !== 0
                && (state & BrvDesktopUi.AbonentVoiceState.RemoteListen) === 0
    }

    function _updateSetsForRow(rowIndex) {
        var row = _abonents_list_model.get(rowIndex)
        var key = abonentKey(row.type, row.id)
        var local = localTalking(row)
        callingSet.include(key, local)
        // A changed cell counts as out of view until the cell itself says otherwise.
        hiddenTalkingSet.include(key, local || remoteTalking(row))
    }

    function _forgetRow(rowIndex) {
        var row = _abonents_list_model.get(rowIndex)
        var key = abonentKey(row.type, row.id)
        callingSet.include(key, false)
        hiddenTalkingSet.include(key, false)
    }

    function _updateHiddenForCell(cell) {
        var row = { "voiceState": cell.voiceState, "netStatus": cell.netStatus, "caps": cell.caps }
        if (localTalking(row) || remoteTalking(row)) {
            hiddenTalkingSet.include(abonentKey(cell.abonentType, cell.abonentId), cell.outOfBounds)
        }
    }

    function _taskbarAlert() {
        if (callingSet.count === 0) {
            return
        }
        if (Window.window) {
            Window.window.alert(0)
        }
        taskbarAlerted()
    }

    function _updateHomeButton() {
        if (homeButton) {
            homeButton.flashing = hiddenTalkingSet.count > 0
        }
    }

    function gotoIndex(index) {
        var from = grid.contentY
        grid.positionViewAtIndex(index, GridView.Center)
        var to = grid.contentY
        scrollAnimation.from = from
        scrollAnimation.to = to
        scrollAnimation.restart()
    }

    function _sortScore(row) {
        switch (Number(row.cellType)) {
        case BrvDesktopUi.AbonentCellType.PreAssigned:
            return 0x10
        case BrvDesktopUi.AbonentCellType.Regular:
            return row.isFavorite ? 0x08 : 0x02
        case BrvDesktopUi.AbonentCellType.Enforced:
            return 0x04
        default:
            return 0
        }
    }

    function _wantedListenState(state) {
        if (state & BrvDesktopUi.AbonentVoiceState.LocalListen) {
            return BrvDesktopUi.AbonentVoiceState.Off
        }
        if (state & BrvDesktopUi.AbonentVoiceState.LocalTalk) {
            return BrvDesktopUi.AbonentVoiceState.LocalListen | BrvDesktopUi.AbonentVoiceState.LocalTalk
        }
        return BrvDesktopUi.AbonentVoiceState.LocalListen
    }

    function _wantedTalkState(state) {
        if (!(state & BrvDesktopUi.AbonentVoiceState.LocalTalk)) {
            return BrvDesktopUi.AbonentVoiceState.LocalListen | BrvDesktopUi.AbonentVoiceState.LocalTalk
        }
        if (state & BrvDesktopUi.AbonentVoiceState.LocalListen) {
            return BrvDesktopUi.AbonentVoiceState.LocalListen
        }
        return BrvDesktopUi.AbonentVoiceState.Off
    }

    function _requestState(cell, wanted) {
        QmlBridge.requestNewSelfIntercomState(cell.abonentId, cell.abonentType, wanted)
    }

    function _flipFavorite(rowIndex) {
        var index = _abonents_list_model.index(rowIndex, 0)
        var favorite = _abonents_list_model.data(index, AbonentsListModel.AbonentInFavoritesRole)
        _abonents_list_model.setData(index, !favorite, AbonentsListModel.AbonentInFavoritesRole)
    }

    function openSettings() {
        stackView.push(Qt.resolvedUrl("SettingsWindowArea.qml"), { "stackView": stackView })
    }

    color: Style.backgroundColor

    Window.onVisibilityChanged: {
        if (Window.visibility === Window.Hidden || Window.visibility === Window.Minimized) {
            _taskbarAlert()
        }
    }
    Window.onActiveChanged: {
        if (!Window.active) {
            _taskbarAlert()
        }
    }

    Binding {
        target: QmlBridge
        property: "outputMuted"
        value: page.speakerMuted
    }

    Binding {
        target: QmlBridge
        property: "inputMuted"
        value: page.micMuted
    }

    KeySet {
        id: callingSet

        onModified: page._taskbarAlert()
    }

    KeySet {
        id: hiddenTalkingSet

        onModified: page._updateHomeButton()
    }

    Timer {
        id: flashTimer

        property bool lightenUp: false

        interval: 500
        running: true
        repeat: true
        onTriggered: {
            lightenUp = !lightenUp
            if (page.homeButton) {
                page.homeButton.flashTick()
            }
        }
    }

    Connections {
        target: _abonents_list_model

        function onDataChanged(topLeft, bottomRight, roles) {
            for (var i = 0; i < roles.length; ++i) {
                switch (roles[i]) {
                case AbonentsListModel.AbonentInFavoritesRole:
                    gridModel.update()
                    break
                case AbonentsListModel.AbonentVoiceStateRole:
                case AbonentsListModel.AbonentNetStatusRole:
                    page._updateSetsForRow(topLeft.row)
                    break
                }
            }
        }
        function onDataAdded(index) {
            page._updateSetsForRow(index.row)
        }
        function onDataRemoved(index) {
            page._forgetRow(index.row)
        }
        // A reset replaces every row without removing any one by one.
        function onModelReset() {
            callingSet.clear()
            hiddenTalkingSet.clear()
        }
        function onTalkingAbonentsReordered() {
            page.gotoIndex(0)
            gridModel.update()
        }
    }

    NumberAnimation {
        id: scrollAnimation

        target: grid
        property: "contentY"
        duration: page._scrollDurationMs
        easing.type: Easing.InOutQuad
    }

    SortFilterModel {
        id: gridModel

        model: _abonents_list_model
        lessThan: function (low, high) {
            var lowScore = page._sortScore(low)
            var highScore = page._sortScore(high)
            return lowScore < highScore || (lowScore === highScore && low.orderIdx > high.orderIdx)
        }

        delegate: AbonentCell {
            id: cell

            property bool outOfBounds: true
            property real viewPositionY: 0

            function updateViewPosition() {
                viewPositionY = mapToItem(grid, 0, 0).y
                updateOutOfBounds()
            }

            // In view while the cell's centre is inside the grid.
            function updateOutOfBounds() {
                var bottom = viewPositionY + height
                if (bottom <= 0) {
                    outOfBounds = true
                    return
                }
                var centre = viewPositionY + height / 2
                outOfBounds = (bottom < grid.height && centre < 0) || (bottom >= grid.height && centre > grid.height)
            }

            abonentName: model.name
            abonentId: model.id
            isFavorite: model.isFavorite
            voiceState: model.voiceState
            abonentType: model.type
            abonentCellType: model.cellType
            orderIdx: model.orderIdx
            netStatus: model.netStatus
            caps: model.caps
            modelIndex: model.index
            parentModel: gridModel
            parentView: grid
            iconFlashTimer: flashTimer

            Component.onCompleted: updateViewPosition()
            onYChanged: updateViewPosition()
            onVoiceStateChanged: page._updateHiddenForCell(cell)
            onNetStatusChanged: page._updateHiddenForCell(cell)
            onOutOfBoundsChanged: page._updateHiddenForCell(cell)
            onAbonentListenButtonClicked: page._requestState(cell, page._wantedListenState(voiceState))
            onAbonentTalkButtonClicked: page._requestState(cell, page._wantedTalkState(voiceState))
            onAbonentRequestChangeIsFavorite: page._flipFavorite(modelIndex)
            onAbonentRequestDelete: deleteDialog.open()

            Connections {
                target: grid
                function onContentYChanged() {
                    cell.updateViewPosition()
                }
                function onContentHeightChanged() {
                    cell.updateViewPosition()
                }
                function onHeightChanged() {
                    cell.updateOutOfBounds()
                }
            }
        }
    }

    ColumnLayout {
        id: column

        anchors.fill: parent
        anchors.margins: page._margin
        spacing: 0

        Item {
            Layout.fillWidth: true
            Layout.preferredHeight: page._headerHeight

            Image {
                anchors.centerIn: parent
                source: page._imageFolder + "Logo.png"
            }
        }

        GridView {
            id: grid

            readonly property int columnCount: Math.floor(column.width / Style.gridCellWidth)

            function gotoIndex(index) {
                page.gotoIndex(index)
            }

            Layout.fillWidth: true
            Layout.fillHeight: true
            cellWidth: Style.gridCellWidth
            cellHeight: Style.gridCellHeight
            leftMargin: (column.width - Style.gridCellWidth * columnCount) / 2
            rightMargin: leftMargin
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            model: gridModel
            Component.onCompleted: currentIndex = -1

            move: Transition {
                NumberAnimation {
                    properties: "x,y"
                    duration: 200
                    easing.type: Easing.OutBack
                    easing.overshoot: 1.0
                }
            }
            moveDisplaced: Transition {
                NumberAnimation {
                    properties: "x,y"
                    duration: 200
                    easing.type: Easing.OutBack
                    easing.overshoot: 1.0
                }
            }
        }

        Loader {
            id: footer

            readonly property bool wide: grid.columnCount > 1

            objectName: "footer"
            Layout.fillWidth: true
            Layout.preferredHeight: page._footerHeight
            sourceComponent: footerComponent
            // Rebuilt when the column count crosses between one and more.
            onWideChanged: {
                active = false
                active = true
            }
        }
    }

    // Status circle and name, the switches and the settings button. The wide footer shows the
    // operator's name beside the circle; the compact one shows it in a tooltip on a click.
    Component {
        id: footerComponent

        RowLayout {
            id: footerRow

            readonly property bool wide: footer.wide
            readonly property color statusColor: {
                if (QmlBridge.connectedToServer && QmlBridge.enabled && QmlBridge.rtpInputStreamActive) {
                    return Style.connectionOnColor
                }
                return QmlBridge.connectedToServer ? Style.enabledOffColor : Style.connectionOffColor
            }
            readonly property string abonentName: QmlBridge.settings.abonentName

            spacing: 0

            Item {
                objectName: "statusPart"
                Layout.fillWidth: true
                Layout.fillHeight: true
                Layout.leftMargin: grid.leftMargin

                Circle {
                    objectName: "statusCircle"
                    x: 10
                    anchors.verticalCenter: parent.verticalCenter
                    width: 24
                    height: 24
                    color: footerRow.statusColor
                    onColorChanged: repaint()
                }

                Text {
                    objectName: "abonentNameText"
                    x: 40
                    width: parent.width - x
                    height: parent.height / 2
                    anchors.verticalCenter: parent.verticalCenter
                    visible: footerRow.wide
                    text: footerRow.abonentName
                    color: "white"
                    font.pixelSize: 16
                    font.capitalization: Font.AllUppercase
                    fontSizeMode: Text.Fit
                    wrapMode: Text.Wrap
                    verticalAlignment: Text.AlignVCenter
                }

                MouseArea {
                    objectName: "statusMouse"
                    anchors.fill: parent
                    enabled: !footerRow.wide
                    onClicked: nameTip.open()
                }

                ToolTip {
                    id: nameTip

                    objectName: "nameTip"
                    timeout: page._tooltipTimeoutMs
                    contentItem: Text {
                        text: footerRow.abonentName
                        color: Style.tooltipTextColor
                        font.pixelSize: 20
                        font.capitalization: Font.AllUppercase
                        fontSizeMode: Text.Fit
                        wrapMode: Text.Wrap
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                    }
                    background: Rectangle {
                        color: Style.tooltipBackgroundColor
                        border.color: Style.tooltipBorderColor
                        border.width: 1
                        radius: 2
                    }
                }
            }

            RowLayout {
                objectName: "switches"
                Layout.fillHeight: true
                Layout.preferredWidth: page._switchesWidth
                Layout.minimumWidth: page._switchesWidth
                Layout.maximumWidth: footerRow.wide ? page._switchesWidth : page._compactSwitchesMaximumWidth
                spacing: 0

                ImageButton {
                    objectName: "speakerSwitch"
                    Layout.alignment: Qt.AlignVCenter | Qt.AlignLeft
                    pictureName: page.speakerMuted ? "56x56DisableSpeaker" : "56x56ListenON"
                    onClicked: page.speakerMuted = !page.speakerMuted
                }

                // Registers itself as the page's home button and takes over the flashing state.
                Image {
                    id: home

                    property bool flashing: false
                    readonly property bool isAtTop: grid.contentY === 0
                    readonly property bool hovered: homeMouse.containsMouse

                    function refresh() {
                        var name
                        if (flashing) {
                            name = "Home36x36" + (flashTimer.lightenUp ? "Red" : "") + (hovered ? "Hover" : "")
                        } else if (isAtTop) {
                            name = "Home36x36Disabled"
                        } else {
                            name = "Home36x36" + (hovered ? "Hover" : "")
                        }
                        source = page._imageFolder + name + ".png"
                    }

                    function flashTick() {
                        if (flashing) {
                            refresh()
                        }
                    }

                    objectName: "homeButton"
                    Layout.alignment: Qt.AlignCenter
                    onIsAtTopChanged: refresh()
                    onFlashingChanged: refresh()
                    onHoveredChanged: refresh()
                    Component.onCompleted: {
                        page.homeButton = home
                        flashing = hiddenTalkingSet.count > 0
                        refresh()
                    }

                    MouseArea {
                        id: homeMouse

                        anchors.fill: parent
                        hoverEnabled: true
                        onClicked: _abonents_list_model.reorderTalkingAbonents()
                    }
                }

                ImageButton {
                    objectName: "micSwitch"
                    Layout.alignment: Qt.AlignVCenter | Qt.AlignRight
                    pictureName: page.micMuted ? "56x56Mute" : "56x56TalkON"
                    onClicked: page.micMuted = !page.micMuted
                }
            }

            Item {
                Layout.fillWidth: true
                Layout.fillHeight: true
                Layout.rightMargin: grid.rightMargin

                ImageButton {
                    objectName: "settingsButton"
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    pictureName: "56x56Settings"
                    onClicked: page.openSettings()
                }
            }
        }
    }

    ModalDialog {
        id: deleteDialog

        objectName: "deleteDialog"
        title: "Warning"
        message: "Are you sure you want to delete specified abonent and all its related connections?"
        standardButtons: Dialog.Yes | Dialog.No
    }

    // A set of abonent keys; modified is emitted on every real change.
    component KeySet: QtObject {
        property var _keys: ({})
        property int count: 0

        signal modified()

        function contains(key) {
            return _keys.hasOwnProperty(key)
        }

        // Adds the key when present is true, removes it otherwise.
        function include(key, present) {
            if (present === contains(key)) {
                return
            }
            if (present) {
                _keys[key] = true
            } else {
                delete _keys[key]
            }
            count = Object.keys(_keys).length
            modified()
        }

        function clear() {
            if (count === 0) {
                return
            }
            _keys = {}
            count = 0
            modified()
        }
    }

    // A picture with a Hover variant under the mouse.
    component ImageButton: Image {
        id: button

        property string pictureName: ""
        readonly property bool hovered: buttonMouse.containsMouse

        signal clicked()

        source: "resources/images/" + pictureName + (hovered ? "Hover" : "") + ".png"

        MouseArea {
            id: buttonMouse

            anchors.fill: parent
            hoverEnabled: true
            onClicked: button.clicked()
        }
    }
}
