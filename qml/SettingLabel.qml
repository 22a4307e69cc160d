import QtQuick 2.12
import QtQuick.Controls 2.12

// The caption above a setting's value.
Label {
    font.family: Fonts.circle.name
    font.pixelSize: Style.settingLabelPixelSize
    color: Style.labelColor
}
