import QtQuick
import QtQuick.Controls
import Orvane.Ui
import Orvane.Screens

// The idle nudge in the header: a clock in a ring that fills towards the next
// nudge, a pause mark when the cap stopped it, and the count of nudges in a
// row. Tap: settings (or resume when paused); long press: on/off.
ToolButton {
    id: nudge
    required property NudgesController controller

    readonly property string state_: controller.state
    readonly property color tone: state_ === "armed" ? Theme.accent : state_ === "paused" ? Theme.violet : Theme.muted

    objectName: "nudgeIcon"
    implicitWidth: 44
    implicitHeight: 44
    Accessible.name: controller.tooltip
    ToolTip.text: controller.tooltip
    ToolTip.visible: hovered
    ToolTip.delay: 400
    onClicked: controller.tapped()
    onPressAndHold: controller.longPressed()
    // Keyboard users reach the long press with Shift+Space or the menu key.
    Keys.onPressed: (event) => {
        if (event.key === Qt.Key_Menu || (event.key === Qt.Key_Space && (event.modifiers & Qt.ShiftModifier))) {
            event.accepted = true
            controller.longPressed()
        } else if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
            event.accepted = true
            nudge.clicked()
        }
    }
    focusPolicy: Qt.TabFocus
    background: Rectangle {
        radius: width / 2
        color: nudge.down ? Theme.hairline : "transparent"
        border.width: nudge.visualFocus ? 2 : 0
        border.color: Theme.accent
    }

    contentItem: Item {
        Canvas {
            id: ring
            anchors.centerIn: parent
            width: 30
            height: 30
            visible: nudge.state_ === "armed"
            property real progress: nudge.controller.progress
            onProgressChanged: requestPaint()
            onVisibleChanged: requestPaint()
            onPaint: {
                const ctx = getContext("2d")
                ctx.reset()
                const r = (width - 2.2) / 2
                ctx.lineWidth = 2.2
                ctx.strokeStyle = Qt.rgba(nudge.tone.r, nudge.tone.g, nudge.tone.b, 0.18)
                ctx.beginPath()
                ctx.arc(width / 2, height / 2, r, 0, 2 * Math.PI)
                ctx.stroke()
                if (progress > 0) {
                    ctx.strokeStyle = nudge.tone
                    ctx.beginPath()
                    ctx.arc(width / 2, height / 2, r, -Math.PI / 2, -Math.PI / 2 + 2 * Math.PI * progress)
                    ctx.stroke()
                }
            }
        }
        Icon {
            anchors.centerIn: parent
            name: nudge.state_ === "paused" ? "pause_circle" : "schedule"
            color: nudge.tone
            size: 20
        }
        Rectangle {
            objectName: "nudgeBadge"
            visible: nudge.controller.badge.length > 0
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            anchors.rightMargin: -2
            implicitWidth: badgeText.implicitWidth + 6
            implicitHeight: badgeText.implicitHeight + 2
            radius: 5
            color: Theme.background
            border.color: nudge.tone
            Text {
                id: badgeText
                anchors.centerIn: parent
                textFormat: Text.PlainText
                text: nudge.controller.badge
                color: nudge.tone
                font.pixelSize: 9
                font.bold: true
            }
        }
    }
}
