import QtQuick 2.12
import QtQuick.Controls 2.12
import QtQuick.Layouts 1.12

// The settings page pushed on the window's page stack: the status, network and audio categories bound
// to QmlBridge and QmlBridge.settings, the licence popup, and Back and Apply. Edits stay in the
// settings object until Apply or Back's question writes or resets them.
Rectangle {
    id: page

    enum Orientation {
        Horizontal,
        Vertical
    }

    enum Category {
        Status,
        Network,
        Audio
    }

    enum SettingType {
        Label = 0,
        TextAreaReadOnly = 1,
        TextFieldString = 2,
        TextFieldInt = 3,
        CheckBox = 4,
        Spacer = 5
    }

    property var stackView
    property int orientation: width > height ? SettingsWindowArea.Orientation.Horizontal
                                             : SettingsWindowArea.Orientation.Vertical
    property int currentCategory: SettingsWindowArea.Category.Status

    readonly property bool wide: orientation === SettingsWindowArea.Orientation.Horizontal
    readonly property int fieldWidth: Style.abonentCellWidth
    readonly property int networkFieldWidth: Style.abonentCellWidth / 2 - 8
    readonly property int rowSpacing: 16
    readonly property string imageFolder: "resources/images/"
    readonly property string qtSourceUrl: "https://www.qt.io/download-open-source"

    color: Style.backgroundColor

    // Writes the edits to the store and leaves the page.
    function apply() {
        QmlBridge.writeSettingsToStorage()
        stackView.pop()
    }

    // Leaves the page, asking first when there are unapplied edits.
    function back() {
        if (QmlBridge.settings.modified)
            unsavedChangesDialog.open()
        else
            stackView.pop()
    }

    // The index of the first entry of list whose key equals value; -1 when none.
    function indexOfEntry(list, key, value) {
        for (var i = 0; i < list.length; ++i) {
            if (list[i][key] == value)
                return i
        }
        return -1
    }

    function addRows(model, rows) {
        for (var i = 0; i < rows.length; ++i) {
            var row = rows[i]
            model.append({
                "label": row[0],
                "settingsObject": row[1],
                "settingField": row[2],
                "type": row[3]
            })
        }
    }

    function fillRows() {
        var settings = QmlBridge.settings
        var t = SettingsWindowArea.SettingType
        addRows(statusRows, [
            [qsTr("Connection state"), QmlBridge, "connectionState", t.Label],
            [qsTr("Active server"), QmlBridge, "activeServer", t.Label],
            [qsTr("Audio devices state"), QmlBridge, "audioDevicesState", t.Label],
            [qsTr("RTP stream state"), QmlBridge, "rtpStreamState", t.Label],
            [qsTr("Unique client ID"), settings, "clientUniq", t.Label],
            [qsTr("Client name"), settings, "clientName", t.TextFieldString],
            [qsTr("Unique abonent ID"), settings, "abonentUniq", t.Label],
            [qsTr("Abonent name"), settings, "abonentName", t.TextFieldString],
            [qsTr("Build release"), settings, "buildRelease", t.Label],
            [qsTr("Build date"), settings, "buildDate", t.Label],
            [qsTr("Build full info"), settings, "buildFullInfo", t.TextAreaReadOnly]
        ])
        addRows(networkRows, [
            [qsTr("Server A IP (Network 1)"), settings, "serverIpAddrA1", t.TextFieldString],
            [qsTr("Server A IP (Network 2)"), settings, "serverIpAddrA2", t.TextFieldString],
            [qsTr("Server A JSON port"), settings, "serverJsonPortA", t.TextFieldInt],
            ["", settings, "", t.Spacer],
            [qsTr("Server B IP (Network 1)"), settings, "serverIpAddrB1", t.TextFieldString],
            [qsTr("Server B IP (Network 2)"), settings, "serverIpAddrB2", t.TextFieldString],
            [qsTr("Server B JSON port"), settings, "serverJsonPortB", t.TextFieldInt],
            ["", settings, "", t.Spacer],
            [qsTr("Desktop IP (Network 1)"), settings, "desktopIpAddr1", t.TextFieldString],
            [qsTr("Desktop IP (Network 2)"), settings, "desktopIpAddr2", t.TextFieldString],
            [qsTr("Desktop RTP port"), settings, "desktopRtpPort", t.TextFieldInt],
            ["", settings, "", t.Spacer]
        ])
        addRows(audioRows, [
            [qsTr("Record queue size (ms)"), settings, "recordQueueSizeMs", t.TextFieldInt],
            [qsTr("Playback queue size (ms)"), settings, "playbackQueueSizeMs", t.TextFieldInt],
            [qsTr("Enable echo canceller"), settings, "echoCancellerEnabled", t.CheckBox]
        ])
        categories.append({"name": qsTr("Status"), "image": "Status"})
        categories.append({"name": qsTr("Network"), "image": "Network"})
        categories.append({"name": qsTr("Audio"), "image": "Audio"})
        licenses.append({
            "title": "Qt (" + QmlBridge.qtVersionDetails() + ")",
            "licenseName": "LGPLv3",
            "licenseText": QmlBridge.thirdPartyLicenseLgplV3(),
            "link": "<a href=\"" + qtSourceUrl + "\">" + qsTr("Download source") + "</a>"
        })
    }

    Component.onCompleted: fillRows()

    ListModel {
        id: statusRows
    }
    ListModel {
        id: networkRows
    }
    ListModel {
        id: audioRows
    }
    // In the order of SettingsWindowArea.Category.
    ListModel {
        id: categories
    }
    ListModel {
        id: licenses
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        Row {
            objectName: "title"
            Layout.margins: 20
            spacing: 10

            Image {
                anchors.verticalCenter: parent.verticalCenter
                source: page.imageFolder + "SettingsGrey48x48.png"
            }
            Label {
                anchors.verticalCenter: parent.verticalCenter
                text: qsTr("Settings")
                color: Style.labelColor
                font.family: Fonts.circleLight.name
                font.weight: Font.Light
                font.pixelSize: Style.titleLabelPixelSize
            }
        }

        GridLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            flow: page.wide ? GridLayout.LeftToRight : GridLayout.TopToBottom
            columns: page.wide ? 3 : 1
            rows: page.wide ? 1 : 3
            rowSpacing: 10
            columnSpacing: 10

            Loader {
                objectName: "categoryPanel"
                Layout.alignment: page.wide ? Qt.AlignTop : Qt.AlignHCenter
                sourceComponent: page.wide ? wideCategories : tallCategories
            }

            Rectangle {
                Layout.fillWidth: true
                Layout.fillHeight: true
                color: Style.cellRegularBackgroundColor
                radius: 5

                Flickable {
                    id: settingsArea
                    objectName: "settingsArea"
                    anchors.fill: parent
                    anchors.margins: 20
                    clip: true
                    contentWidth: width
                    contentHeight: categoryContent.height
                    ScrollBar.vertical: ScrollBar {}

                    // Created anew whenever the category changes, so the lists are read again.
                    Loader {
                        id: categoryContent
                        objectName: "categoryContent"
                        sourceComponent: [statusCategory, networkCategory,
                                          audioCategory][page.currentCategory]
                    }
                }
            }

            Item {
                Layout.preferredWidth: page.wide ? 100 : 0
                Layout.preferredHeight: 0
            }
        }

        // Back fills the left half and Apply the right one, each against the gap between them, so the
        // pair sits in the middle.
        RowLayout {
            objectName: "footer"
            Layout.fillWidth: true
            Layout.margins: page.wide ? 20 : 10
            spacing: 100

            FooterCommand {
                objectName: "backButton"
                Layout.fillWidth: true
                alignRight: true
                image: "Back"
                text: qsTr("Back")
                onClicked: page.back()
            }
            FooterCommand {
                objectName: "applyButton"
                Layout.fillWidth: true
                image: "Apply"
                text: qsTr("Apply")
                onClicked: page.apply()
            }
        }
    }

    // Back or Apply: the picture above the text on a wide page, beside it on a tall one.
    component FooterCommand: Item {
        id: command

        property string image
        property string text
        property bool alignRight: false
        signal clicked

        implicitWidth: commandGrid.implicitWidth
        implicitHeight: commandGrid.implicitHeight

        Grid {
            id: commandGrid
            anchors.right: command.alignRight ? parent.right : undefined
            columns: page.wide ? 1 : 2
            spacing: 4
            horizontalItemAlignment: Grid.AlignHCenter
            verticalItemAlignment: Grid.AlignVCenter

            Image {
                source: page.imageFolder + command.image + (page.wide ? "48x48.png" : "32x32.png")
            }
            Label {
                text: command.text
                color: Style.settingTextColor
                font.family: Fonts.circle.name
                font.pixelSize: Style.settingTextPixelSize
            }
        }
        MouseArea {
            anchors.fill: commandGrid
            cursorShape: Qt.PointingHandCursor
            onClicked: command.clicked()
        }
    }

    // One category entry of the panel; the icon is lit for the current category.
    component CategoryEntry: Item {
        id: entry

        property int category
        property string name
        property string image
        property int iconSize
        property int pixelSize
        readonly property bool current: page.currentCategory === category

        implicitWidth: entryGrid.implicitWidth
        implicitHeight: entryGrid.implicitHeight

        Grid {
            id: entryGrid
            columns: page.wide ? 3 : 1
            spacing: 10
            horizontalItemAlignment: Grid.AlignHCenter
            verticalItemAlignment: Grid.AlignVCenter

            Item {
                visible: page.wide
                width: 30
                height: 1
            }
            Image {
                width: entry.iconSize
                height: entry.iconSize
                source: page.imageFolder + entry.image + entry.iconSize + "x" + entry.iconSize
                        + (entry.current ? "On" : "Off") + ".png"
            }
            Label {
                text: entry.name
                color: entry.current ? Style.selectedLabelColor : Style.labelColor
                font.family: Fonts.circleLight.name
                font.weight: Font.Light
                font.pixelSize: entry.pixelSize
            }
        }
        MouseArea {
            anchors.fill: parent
            cursorShape: Qt.PointingHandCursor
            onClicked: page.currentCategory = entry.category
        }
    }

    Component {
        id: wideCategories

        Column {
            spacing: 30

            Item {
                width: 250
                height: 50
            }
            Repeater {
                model: categories
                CategoryEntry {
                    category: index
                    name: model.name
                    image: model.image
                    iconSize: 64
                    pixelSize: Style.leftSetingsCategoryPixelSize
                }
            }
        }
    }

    Component {
        id: tallCategories

        Row {
            spacing: 10

            Repeater {
                model: categories
                CategoryEntry {
                    category: index
                    name: model.name
                    image: model.image
                    iconSize: 32
                    pixelSize: Style.topSetingsCategoryPixelSize
                }
            }
        }
    }

    SettingChooser {
        id: wideRow
        itemWidth: page.fieldWidth
        enabled: QmlBridge.settings.enabled
    }

    SettingChooser {
        id: networkRow
        itemWidth: page.networkFieldWidth
        enabled: QmlBridge.settings.enabled
    }

    Component {
        id: statusCategory

        Column {
            spacing: page.rowSpacing

            Repeater {
                model: statusRows
                delegate: wideRow
            }
            SettingLabel {
                text: qsTr("Interface Language")
            }
            SettingComboBox {
                objectName: "languageChoice"
                model: QmlBridge.settings.getLanguages()
                textRole: "langName"
                Component.onCompleted: currentIndex = page.indexOfEntry(model, "langNo",
                                                                        QmlBridge.settings.uiLanguage)
                onActivated: QmlBridge.settings.uiLanguage = model[index].langNo
            }
            Label {
                objectName: "licensesLink"
                text: qsTr("Third-party licenses")
                color: Style.labelColor
                font.family: Fonts.circle.name
                font.pixelSize: Style.settingLabelPixelSize
                font.underline: true

                MouseArea {
                    anchors.fill: parent
                    cursorShape: Qt.PointingHandCursor
                    onClicked: licensePopup.open()
                }
            }
        }
    }

    Component {
        id: networkCategory

        Grid {
            columns: 2
            spacing: page.rowSpacing

            Repeater {
                model: networkRows
                delegate: networkRow
            }
        }
    }

    Component {
        id: audioCategory

        Column {
            spacing: page.rowSpacing

            SettingLabel {
                text: qsTr("Audio input")
            }
            SettingComboBox {
                objectName: "inputDeviceChoice"
                model: QmlBridge.getInputAudioDevices()
                textRole: "name"
                Component.onCompleted: currentIndex = page.indexOfEntry(model, "id",
                                                                        QmlBridge.settings.audioInputId)
                onActivated: QmlBridge.settings.audioInputId = model[index].id
            }
            SettingLabel {
                text: qsTr("Audio output")
            }
            SettingComboBox {
                objectName: "outputDeviceChoice"
                model: QmlBridge.getOutputAudioDevices()
                textRole: "name"
                Component.onCompleted: currentIndex = page.indexOfEntry(model, "id",
                                                                        QmlBridge.settings.audioOutputId)
                onActivated: QmlBridge.settings.audioOutputId = model[index].id
            }
            Repeater {
                model: audioRows
                delegate: wideRow
            }
        }
    }

    ModalDialog {
        id: unsavedChangesDialog
        objectName: "unsavedChangesDialog"
        title: qsTr("Warning")
        message: qsTr("Apply unsaved changes?")
        standardButtons: Dialog.Yes | Dialog.No | Dialog.Cancel
        onAccepted: page.apply()
        onRejected: {
            QmlBridge.resetSettingsFromStorage()
            page.stackView.pop()
        }
    }

    Popup {
        id: licensePopup
        objectName: "licensePopup"
        parent: Overlay.overlay
        anchors.centerIn: parent
        width: 350
        height: 550
        modal: true
        focus: true
        closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside

        ColumnLayout {
            anchors.fill: parent

            RowLayout {
                Layout.fillWidth: true

                Label {
                    Layout.fillWidth: true
                    text: qsTr("Third-party licenses")
                    font.pixelSize: Style.settingLabelPixelSize
                }
                Button {
                    objectName: "licenseCloseButton"
                    text: qsTr("Close")
                    onPressed: licensePopup.close()
                }
            }

            ListView {
                id: licenseList
                Layout.fillWidth: true
                Layout.fillHeight: true
                clip: true
                spacing: 10
                boundsBehavior: Flickable.StopAtBounds
                ScrollBar.vertical: ScrollBar {}
                model: licenses

                delegate: Rectangle {
                    property bool textShown: false

                    width: licenseList.width
                    height: licenseBlock.implicitHeight
                    color: "ghostwhite"
                    border.color: "lightgray"

                    Column {
                        id: licenseBlock
                        x: 5

                        Text {
                            width: licenseList.width - 10
                            text: model.title
                            wrapMode: Text.Wrap
                        }
                        Text {
                            objectName: "licenseToggle"
                            textFormat: Text.PlainText
                            text: qsTr("License: ") + model.licenseName
                                  + (textShown ? qsTr(" <hide>") : qsTr(" <show>"))
                            font.underline: true

                            MouseArea {
                                anchors.fill: parent
                                cursorShape: Qt.PointingHandCursor
                                onClicked: textShown = !textShown
                            }
                        }
                        Text {
                            textFormat: Text.RichText
                            text: model.link
                            onLinkActivated: Qt.openUrlExternally(link)

                            MouseArea {
                                anchors.fill: parent
                                acceptedButtons: Qt.NoButton
                                cursorShape: parent.hoveredLink ? Qt.PointingHandCursor : Qt.ArrowCursor
                            }
                        }
                        Text {
                            objectName: "licenseText"
                            width: licenseList.width - 10
                            visible: textShown
                            textFormat: Text.RichText
                            wrapMode: Text.WordWrap
                            text: model.licenseText
                        }
                    }
                }
            }
        }
    }
}
