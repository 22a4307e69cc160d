pragma Singleton
import QtQuick 2.12

// The two weights of the settings pages' typeface.
QtObject {
    readonly property FontLoader circleLight: FontLoader {
        source: "resources/fonts/OpenSans-Light.ttf"
    }
    readonly property FontLoader circle: FontLoader {
        source: "resources/fonts/OpenSans-Regular.ttf"
    }
}
