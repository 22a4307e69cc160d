import QtQuick 2.12
import QtQuick.Controls 2.12
import QtTest 1.12
import "qrc:/qml"

Item {
    id: root

    width: 800
    height: 600

    Component {
        id: dialogComponent

        ModalDialog {}
    }

    SignalSpy {
        id: spy
    }

    TestCase {
        name: "ModalDialog"
        when: windowShown

        function makeDialog(buttons) {
            var dialog = createTemporaryObject(dialogComponent, root, { "standardButtons": buttons })
            verify(dialog !== null)
            return dialog
        }

        function buttonTexts(dialog) {
            var texts = []
            for (var i = 0; findChild(dialog.contentItem, "dialogButton" + i); ++i) {
                texts.push(findChild(dialog.contentItem, "dialogButton" + i).text)
            }
            return texts
        }

        // The buttons lie side by side once the layout has run.
        function waitForButtonLayout(dialog, count) {
            tryVerify(function () {
                for (var i = 1; i < count; ++i) {
                    var previous = findChild(dialog.contentItem, "dialogButton" + (i - 1))
                    if (findChild(dialog.contentItem, "dialogButton" + i).x <= previous.x + previous.width) {
                        return false
                    }
                }
                return true
            }, 5000)
        }

        function test_defaults() {
            var dialog = createTemporaryObject(dialogComponent, root)
            compare(dialog.title, "Title")
            compare(dialog.message, "Message")
            compare(buttonTexts(dialog), ["Yes", "No"])
            compare(dialog.width, 350)
            compare(dialog.height, 150)
            compare(dialog.modal, true)
            compare(dialog.closePolicy, Popup.NoAutoClose)
        }

        function test_size_is_raised_to_minimum() {
            var dialog = makeDialog(Dialog.Yes)
            dialog.width = 100
            dialog.height = 400
            compare(dialog.width, 350)
            compare(dialog.height, 400)
            dialog.height = 20
            compare(dialog.height, 150)
        }

        function test_buttons_data() {
            return [
                { tag: "yes", buttons: Dialog.Yes | Dialog.No | Dialog.Cancel, index: 0, signalName: "accepted",
                  texts: ["Yes", "No", "Cancel"] },
                { tag: "no", buttons: Dialog.Yes | Dialog.No | Dialog.Cancel, index: 1, signalName: "rejected",
                  texts: ["Yes", "No", "Cancel"] },
                { tag: "cancel", buttons: Dialog.Cancel | Dialog.Yes, index: 1, signalName: "cancelled",
                  texts: ["Yes", "Cancel"] },
                { tag: "no only", buttons: Dialog.No, index: 0, signalName: "rejected", texts: ["No"] }
            ]
        }

        function test_buttons(data) {
            var dialog = makeDialog(data.buttons)
            compare(buttonTexts(dialog), data.texts)
            dialog.open()
            tryCompare(dialog, "opened", true, 5000)
            spy.clear()
            spy.target = dialog
            spy.signalName = data.signalName
            waitForButtonLayout(dialog, data.texts.length)
            mouseClick(findChild(dialog.contentItem, "dialogButton" + data.index))
            compare(spy.count, 1)
            compare(dialog.visible, false)
        }

        function test_outside_press_and_escape_keep_it_open() {
            var dialog = makeDialog(Dialog.Yes)
            dialog.open()
            tryCompare(dialog, "opened", true, 5000)
            mouseClick(root, 5, 5)
            keyClick(Qt.Key_Escape)
            compare(dialog.visible, true)
        }
    }
}
