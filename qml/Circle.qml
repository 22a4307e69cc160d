import QtQuick 2.12

// A filled circle centred in the item, its radius half the width. It paints again only when
// repaint() is called.
Item {
    id: circle

    property color color: Qt.rgba(0.5, 0.5, 0.5, 1)

    function repaint() {
        canvas.requestPaint()
    }

    width: 40
    height: 40

    Canvas {
        id: canvas

        anchors.fill: parent
        onPaint: {
            var context = getContext("2d")
            context.reset()
            context.fillStyle = circle.color
            context.beginPath()
            context.arc(width / 2, height / 2, width / 2, 0, 2 * Math.PI)
            context.fill()
        }
    }
}
