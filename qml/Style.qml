pragma Singleton
import QtQuick 2.12

// Colours and sizes shared by every page of the window.
QtObject {
    readonly property color backgroundColor: "#333333"
    readonly property color connectionOnColor: "#46db00"
    readonly property color connectionOffColor: "#ff5151"
    readonly property color enabledOffColor: "#ffb800"

    readonly property color tooltipBackgroundColor: "#6c6c6c"
    readonly property color tooltipBorderColor: Qt.lighter(tooltipBackgroundColor)
    readonly property color tooltipTextColor: "#ffffff"

    readonly property int gridCellSpacing: 8
    readonly property int abonentCellWidth: 350
    readonly property int abonentCellHeight: 150
    readonly property int gridCellWidth: abonentCellWidth + 2 * gridCellSpacing
    readonly property int gridCellHeight: abonentCellHeight + 2 * gridCellSpacing

    readonly property color cellRegularBackgroundColor: "#444444"
    readonly property color cellPreAssignedBackgroundColor: "#574040"
    readonly property color cellEnforcedBackgroundColor: "#575040"

    readonly property real disconnectedDarkerFactor: 1.2
    readonly property color cellDisconnectedRegularBackgroundColor:
        Qt.darker(cellRegularBackgroundColor, disconnectedDarkerFactor)
    readonly property color cellDisconnectedPreAssignedBackgroundColor:
        Qt.darker(cellPreAssignedBackgroundColor, disconnectedDarkerFactor)
    readonly property color cellDisconnectedEnforcedBackgroundColor:
        Qt.darker(cellEnforcedBackgroundColor, disconnectedDarkerFactor)

    readonly property real hoverLighterFactor: 1.075
    readonly property color cellHoverRegularBackgroundColor:
        Qt.lighter(cellRegularBackgroundColor, hoverLighterFactor)
    readonly property color cellHoverPreAssignedBackgroundColor:
        Qt.lighter(cellPreAssignedBackgroundColor, hoverLighterFactor)
    readonly property color cellHoverEnforcedBackgroundColor:
        Qt.lighter(cellEnforcedBackgroundColor, hoverLighterFactor)
    readonly property color cellHoverDisconnectedRegularBackgroundColor:
        Qt.lighter(cellDisconnectedRegularBackgroundColor, hoverLighterFactor)
    readonly property color cellHoverDisconnectedPreAssignedBackgroundColor:
        Qt.lighter(cellDisconnectedPreAssignedBackgroundColor, hoverLighterFactor)
    readonly property color cellHoverDisconnectedEnforcedBackgroundColor:
        Qt.lighter(cellDisconnectedEnforcedBackgroundColor, hoverLighterFactor)

    readonly property color cellTalkingAbonentNameColor: "#ffffff"
    readonly property color cellSilentAbonentNameColor: "#b4b4b4"
    readonly property color cellDisconnectedAbonentNameColor: Qt.darker(cellSilentAbonentNameColor, 1.8)

    readonly property color settingsMenuBackgroundColor: "#6c6c6c"
    readonly property color labelColor: "#adadad"
    readonly property int settingLabelPixelSize: 16
    readonly property color selectedLabelColor: "#ff5151"
    readonly property color settingTextColor: "#e4e4e4"
    readonly property int settingTextPixelSize: 20
    readonly property int titleLabelPixelSize: 28
    readonly property int leftSetingsCategoryPixelSize: 24
    readonly property int topSetingsCategoryPixelSize: settingTextPixelSize
}
