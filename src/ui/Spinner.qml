import QtQuick
import Orvane.Ui

// The app's busy mark: a three-quarter ring turning once every 0.9 s. It
// draws itself (no style involved), so it shows on any ground in the colour
// it is given, disabled parent or not.
Item {
    id: spinner

    property color color: Theme.accent
    property bool running: visible
    property real lineWidth: Math.max(2, Math.round(Math.min(width, height) / 9))

    onColorChanged: ring.requestPaint()
    onLineWidthChanged: ring.requestPaint()

    implicitWidth: 36
    implicitHeight: 36
    Accessible.role: Accessible.Animation
    Accessible.name: qsTr("Busy")

    Canvas {
        id: ring
        anchors.fill: parent
        antialiasing: true
        onPaint: {
            const ctx = getContext("2d")
            ctx.reset()
            const r = (Math.min(width, height) - spinner.lineWidth) / 2
            if (r <= 0)
                return
            ctx.lineWidth = spinner.lineWidth
            ctx.lineCap = "round"
            ctx.strokeStyle = spinner.color
            ctx.beginPath()
            ctx.arc(width / 2, height / 2, r, 0, Math.PI * 1.5)
            ctx.stroke()
        }
        onWidthChanged: requestPaint()
        onHeightChanged: requestPaint()

        RotationAnimator on rotation {
            from: 0
            to: 360
            duration: 900
            loops: Animation.Infinite
            running: spinner.running && spinner.visible
        }
    }
}
