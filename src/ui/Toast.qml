import QtQuick
import Orvane.Ui

// One transient notice at the top of its overlay. It fades in after it is
// first drawn, fades out at 2.6 s and removes itself at 3 s. It takes no
// pointer input at all (disabled, no mouse handling), so taps go through to
// whatever lies beneath.
Item {
    id: toast

    property string message
    property bool err: false
    // Tests compress the whole life cycle by this factor.
    property real timeScale: 1
    // The top safe-area inset (status bar, notch) of the window.
    property real topInset: 0

    readonly property int fadeMs: 250 * timeScale
    readonly property int fadeOutAtMs: 2600 * timeScale
    readonly property int removeAtMs: 3000 * timeScale

    x: 16
    y: 12 + topInset
    width: parent ? parent.width - 32 : 0
    height: panel.height
    // Above the dialogs and sheets that share the overlay.
    z: 100000
    enabled: false
    opacity: 0

    Accessible.role: Accessible.AlertMessage
    Accessible.name: message

    Behavior on opacity {
        NumberAnimation { duration: toast.fadeMs }
    }

    // A soft black shadow (40 %, blur 16) built from stacked translucent
    // outlines: the software renderer used headless has no shader effects.
    Repeater {
        model: 8
        Rectangle {
            required property int index
            readonly property real spread: (index + 1) * 2
            x: -spread
            y: -spread
            width: panel.width + 2 * spread
            height: panel.height + 2 * spread
            radius: panel.radius + spread
            color: "black"
            opacity: 0.062
        }
    }

    Rectangle {
        id: panel
        objectName: "toastPanel"
        width: parent.width
        height: label.implicitHeight
        radius: 12
        border.width: 1
        color: toast.err ? Theme.dangerGround : Theme.surface
        border.color: toast.err ? Theme.danger : Qt.rgba(Theme.accent.r, Theme.accent.g, Theme.accent.b, 0.5)

        Text {
            textFormat: Text.PlainText
            id: label
            objectName: "toastText"
            width: parent.width
            leftPadding: 16
            rightPadding: 16
            topPadding: 12
            bottomPadding: 12
            text: toast.message
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            font.pixelSize: 14
            font.weight: Font.Medium
            color: toast.err ? Theme.dangerText : Theme.text
        }
    }

    // Shown once the first frame with the toast (still transparent) is up,
    // so the fade-in is seen from its start.
    Timer {
        interval: 0
        running: true
        onTriggered: toast.opacity = 1
    }
    Timer {
        interval: toast.fadeOutAtMs
        running: true
        onTriggered: toast.opacity = 0
    }
    Timer {
        interval: toast.removeAtMs
        running: true
        onTriggered: toast.destroy()
    }
}
