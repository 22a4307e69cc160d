import QtQuick 2.12
import QtQuick.Controls 2.12
import Qt.labs.qmlmodels 1.0

// The delegate of one settings row {label, settingsObject, settingField, type}: the row shows
// settingsObject[settingField] and writes edits back through the object's setters, so a refused value
// comes back as the stored one.
DelegateChooser {
    id: chooser

    // Rows that take input follow this switch.
    property bool enabled: true
    property int itemWidth: Style.abonentCellWidth

    readonly property int spacerHeight: 10
    readonly property int checkBoxSpacing: 8

    role: "type"

    DelegateChoice {
        roleValue: SettingsWindowArea.SettingType.Label

        Column {
            property QtObject settingsObject: model.settingsObject
            property string settingField: model.settingField

            SettingLabel {
                text: model.label
            }
            Label {
                width: chooser.itemWidth
                text: settingsObject[settingField]
                font.family: Fonts.circle.name
                font.pixelSize: Style.settingTextPixelSize
                color: Style.settingTextColor
                wrapMode: Text.Wrap
            }
        }
    }

    DelegateChoice {
        roleValue: SettingsWindowArea.SettingType.TextAreaReadOnly

        Column {
            property QtObject settingsObject: model.settingsObject
            property string settingField: model.settingField

            SettingLabel {
                text: model.label
            }
            TextArea {
                width: chooser.itemWidth
                readOnly: true
                selectByMouse: true
                wrapMode: TextEdit.Wrap
                text: settingsObject[settingField]
                font.family: Fonts.circle.name
                font.pixelSize: Style.settingTextPixelSize
                color: Style.settingTextColor
                selectionColor: Qt.lighter(Style.backgroundColor)
            }
        }
    }

    DelegateChoice {
        roleValue: SettingsWindowArea.SettingType.TextFieldString

        Column {
            property QtObject settingsObject: model.settingsObject
            property string settingField: model.settingField

            SettingLabel {
                text: model.label
            }
            SettingTextField {
                id: stringField
                width: chooser.itemWidth
                enabled: chooser.enabled
                text: settingsObject[settingField]
            }
            // Written after the current event, so that the field's binding and this one form no loop.
            Binding {
                target: settingsObject
                property: settingField
                value: stringField.text
                delayed: true
            }
        }
    }

    DelegateChoice {
        roleValue: SettingsWindowArea.SettingType.TextFieldInt

        Column {
            property QtObject settingsObject: model.settingsObject
            property string settingField: model.settingField

            SettingLabel {
                text: model.label
            }
            SettingTextField {
                id: intField
                width: chooser.itemWidth
                enabled: chooser.enabled
                text: settingsObject[settingField]
                validator: IntValidator {}
            }
            // A text that is no number yet ("", "-") leaves the stored value.
            Binding {
                target: settingsObject
                property: settingField
                value: intField.acceptableInput ? parseInt(intField.text, 10) : settingsObject[settingField]
                delayed: true
            }
        }
    }

    DelegateChoice {
        roleValue: SettingsWindowArea.SettingType.CheckBox

        Row {
            property QtObject settingsObject: model.settingsObject
            property string settingField: model.settingField

            spacing: chooser.checkBoxSpacing

            CheckBox {
                id: checkBox
                anchors.verticalCenter: parent.verticalCenter
                enabled: chooser.enabled
                checked: settingsObject[settingField]
                // Box, pressed box, mark and frame of the indicator.
                palette.base: Qt.lighter(Style.cellRegularBackgroundColor)
                palette.light: Qt.lighter(Style.cellRegularBackgroundColor)
                palette.text: Style.settingTextColor
                palette.mid: Style.settingsMenuBackgroundColor
            }
            SettingLabel {
                anchors.verticalCenter: parent.verticalCenter
                text: model.label
            }
            Binding {
                target: settingsObject
                property: settingField
                value: checkBox.checked
            }
        }
    }

    DelegateChoice {
        roleValue: SettingsWindowArea.SettingType.Spacer

        Item {
            width: chooser.itemWidth
            height: chooser.spacerHeight
        }
    }
}
