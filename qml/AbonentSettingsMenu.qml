import QtQuick 2.12
import QtQuick.Controls 2.12

// A cell's menu on the window's dark style. The cell declares the entries as actions; a disabled
// entry is hidden and takes no height.
Menu {
    id: menu

    readonly property color _textColor: Qt.rgba(200 / 255, 200 / 255, 200 / 255, 1)
    readonly property int _itemWidth: 300
    readonly property int _itemHeight: 40
    readonly property int _indicatorWidth: 40
    readonly property int _textRightMargin: 20

    // Pops the menu up centred under its parent.
    function show() {
        popup(parent, (parent.width - width) / 2, parent.height)
    }

    function hide() {
        close()
    }

    delegate: MenuItem {
        id: item

        implicitWidth: menu._itemWidth
        implicitHeight: visible ? menu._itemHeight : 0
        visible: enabled

        indicator: Rectangle {
            x: (menu._indicatorWidth - width) / 2
            anchors.verticalCenter: parent.verticalCenter
            width: 26
            height: 26
            radius: 3
            visible: item.checkable
            color: Qt.rgba(69 / 255, 69 / 255, 69 / 255, 1)

            Rectangle {
                anchors.centerIn: parent
                width: 14
                height: 14
                color: "white"
                visible: item.checked
            }
        }

        contentItem: Text {
            leftPadding: menu._indicatorWidth
            rightPadding: menu._textRightMargin
            text: item.text
            color: item.highlighted ? "white" : menu._textColor
            font.pixelSize: Style.settingLabelPixelSize
            font.capitalization: Font.AllUppercase
            elide: Text.ElideRight
            verticalAlignment: Text.AlignVCenter
        }

        background: Rectangle {
            anchors.fill: parent
            anchors.margins: 2
            radius: 2
            color: item.highlighted ? Qt.lighter(Style.settingsMenuBackgroundColor) : "transparent"
        }
    }

    background: Rectangle {
        implicitWidth: menu._itemWidth
        color: Style.settingsMenuBackgroundColor
        border.color: Qt.lighter(Style.settingsMenuBackgroundColor)
        radius: 2
    }
}
