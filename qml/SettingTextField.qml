import QtQuick 2.12
import QtQuick.Controls 2.12

// A one-line entry field of the settings pages.
TextField {
    selectByMouse: true
    font.family: Fonts.circle.name
    font.pixelSize: Style.settingTextPixelSize
    color: Style.settingTextColor
    selectionColor: Qt.lighter(Style.backgroundColor)

    background: Rectangle {
        color: Style.backgroundColor
        border.color: Style.settingsMenuBackgroundColor
        radius: 1
    }
}
