import QtQuick 2.12
import QtQuick.Controls 2.12
import QtQuick.Layouts 1.12

// A modal question centred in its parent with a row of Yes / No / Cancel buttons. Only a button
// closes it; the button's signal follows the close.
Popup {
    id: dialog

    property string title: "Title"
    property string message: "Message"
    property int standardButtons: Dialog.Yes | Dialog.No

    readonly property int minimumWidth: 350
    readonly property int minimumHeight: 150
    readonly property color _textColor: Qt.rgba(200 / 255, 200 / 255, 200 / 255, 1)
    readonly property color _backgroundColor: Qt.rgba(108 / 255, 108 / 255, 108 / 255, 1)
    readonly property color _borderColor: Qt.lighter(_backgroundColor)

    signal accepted()
    signal rejected()
    signal cancelled()

    function _finish(button) {
        close()
        if (button === Dialog.Yes) {
            accepted()
        } else if (button === Dialog.Cancel) {
            cancelled()
        } else {
            rejected()
        }
    }

    modal: true
    closePolicy: Popup.NoAutoClose
    anchors.centerIn: parent
    width: minimumWidth
    height: minimumHeight
    padding: 1
    onWidthChanged: if (width < minimumWidth) width = minimumWidth
    onHeightChanged: if (height < minimumHeight) height = minimumHeight

    Component.onCompleted: {
        var buttons = [
            { "flag": Dialog.Yes, "text": qsTr("Yes") },
            { "flag": Dialog.No, "text": qsTr("No") },
            { "flag": Dialog.Cancel, "text": qsTr("Cancel") }
        ]
        for (var i = 0; i < buttons.length; ++i) {
            if (standardButtons & buttons[i].flag) {
                buttonModel.append(buttons[i])
            }
        }
    }

    ListModel {
        id: buttonModel
    }

    background: Rectangle {
        color: dialog._backgroundColor
        border.color: dialog._borderColor
        border.width: 1
        radius: 2
    }

    contentItem: ColumnLayout {
        spacing: 0

        Text {
            objectName: "dialogTitle"
            Layout.fillWidth: true
            Layout.preferredHeight: 20
            text: dialog.title
            color: dialog._textColor
            font.pixelSize: 16
            font.capitalization: Font.AllUppercase
            fontSizeMode: Text.Fit
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
        }

        Rectangle {
            Layout.fillWidth: true
            Layout.preferredHeight: 1
            color: dialog._borderColor
        }

        Text {
            objectName: "dialogMessage"
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.leftMargin: 10
            text: dialog.message
            color: dialog._textColor
            font.pixelSize: 14
            fontSizeMode: Text.Fit
            wrapMode: Text.Wrap
            verticalAlignment: Text.AlignVCenter
        }

        RowLayout {
            Layout.fillWidth: true
            Layout.preferredHeight: 50
            Layout.margins: 5
            spacing: 3

            Repeater {
                model: buttonModel

                CommonButton {
                    objectName: "dialogButton" + index
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    text: model.text
                    font.pixelSize: 16
                    onClicked: dialog._finish(model.flag)
                }
            }
        }
    }
}
