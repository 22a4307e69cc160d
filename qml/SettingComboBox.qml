import QtQuick 2.12
import QtQuick.Controls 2.12

// A drop-down choice of the settings pages over a list of maps; textRole names the shown entry.
ComboBox {
    id: control

    readonly property int textLeftPadding: 10
    readonly property int boxHeight: 40
    readonly property color boxColor: Qt.lighter(Style.cellRegularBackgroundColor)

    width: 350
    font.family: Fonts.circle.name
    font.pixelSize: Style.settingTextPixelSize

    delegate: ItemDelegate {
        width: control.width
        highlighted: control.highlightedIndex === index
        contentItem: Text {
            text: modelData[control.textRole]
            color: highlighted ? Style.backgroundColor : Style.settingTextColor
            font: control.font
            elide: Text.ElideRight
            verticalAlignment: Text.AlignVCenter
        }
    }

    contentItem: Text {
        leftPadding: control.textLeftPadding
        text: control.displayText
        font: control.font
        color: Style.settingTextColor
        elide: Text.ElideRight
        verticalAlignment: Text.AlignVCenter
    }

    background: Rectangle {
        implicitHeight: control.boxHeight
        color: control.boxColor
        border.color: Style.settingsMenuBackgroundColor
        border.width: control.visualFocus ? 2 : 1
        radius: 2
    }

    popup: Popup {
        y: control.height - 1
        width: control.width
        implicitHeight: contentItem.implicitHeight
        padding: 1

        contentItem: ListView {
            clip: true
            implicitHeight: contentHeight
            model: control.popup.visible ? control.delegateModel : null
            currentIndex: control.highlightedIndex
            ScrollIndicator.vertical: ScrollIndicator {}
        }

        background: Rectangle {
            color: control.boxColor
            border.color: Style.settingsMenuBackgroundColor
            radius: 2
        }
    }
}
