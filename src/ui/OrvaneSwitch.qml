import QtQuick
import QtQuick.Controls.Basic
import Orvane.Ui

// The app's one switch: on is the bright state (an accent track with a dark
// knob on the right), off a dark track with a muted knob on the left; a
// ring shows keyboard focus. With `text`, the caption sits to the right.
Switch {
    id: control

    padding: 4
    spacing: 10
    implicitWidth: implicitIndicatorWidth + leftPadding + rightPadding
                   + (text.length > 0 ? spacing + implicitContentWidth : 0)
    implicitHeight: Math.max(implicitIndicatorHeight, implicitContentHeight) + topPadding + bottomPadding

    indicator: Rectangle {
        implicitWidth: 46
        implicitHeight: 26
        x: control.leftPadding
        y: control.topPadding + (control.availableHeight - height) / 2
        radius: height / 2
        opacity: control.enabled ? 1 : 0.45
        color: control.checked ? Theme.accent : Theme.background
        border.width: control.visualFocus ? 2 : 1
        border.color: control.visualFocus ? Theme.text : control.checked ? Theme.accent : Theme.muted
        Rectangle {
            width: 20
            height: 20
            radius: 10
            y: 3
            x: control.checked ? parent.width - width - 3 : 3
            color: control.checked ? Theme.background : Theme.muted
            Behavior on x { NumberAnimation { duration: 120 } }
        }
    }

    contentItem: Text {
        textFormat: Text.PlainText
        leftPadding: control.text.length > 0 ? control.indicator.width + control.spacing : 0
        text: control.text
        color: control.enabled ? Theme.text : Theme.muted
        font.pixelSize: 14
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
    }
}
