import QtQuick 2.12
import QtQuick.Controls 2.12

// A flat dark push button with a lighter line along its top edge.
Button {
    id: button

    readonly property real _disabledOpacity: 0.3

    implicitWidth: 150
    implicitHeight: 25

    contentItem: Text {
        text: button.text
        font: button.font
        color: Qt.rgba(0.85, 0.85, 0.85, 1)
        opacity: button.enabled ? 1 : button._disabledOpacity
        fontSizeMode: Text.Fit
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
    }

    background: Rectangle {
        id: face

        color: Qt.rgba(68 / 255, 68 / 255, 68 / 255, 1)
        radius: 3
        opacity: button.enabled ? 1 : button._disabledOpacity

        Rectangle {
            x: face.radius - 1
            width: face.width - 2 * x
            height: 1
            color: Qt.lighter(face.color)
        }
    }
}
