import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Orvane.Ui

// The primary action: full width, accent ground, black caption in capitals
// (weight 800, letter spacing 2). While busy it is disabled and shows a small
// black spinner in place of the caption. A caption wider than the button
// (a long translation) wraps onto a second line.
Button {
    id: button

    property bool busy: false

    enabled: !busy
    topPadding: 16
    bottomPadding: 16
    leftPadding: 16
    rightPadding: 16
    width: parent ? parent.width : implicitWidth
    Layout.fillWidth: true
    font.pixelSize: 15
    font.weight: Font.ExtraBold
    font.letterSpacing: 2

    Accessible.name: text
    // Enter and Return press it as Space does.
    Keys.onReturnPressed: (event) => { event.accepted = true; button.clicked() }
    Keys.onEnterPressed: (event) => { event.accepted = true; button.clicked() }

    contentItem: Item {
        implicitWidth: caption.implicitWidth
        implicitHeight: Math.max(caption.implicitHeight, 20)

        Text {
            textFormat: Text.PlainText
            id: caption
            anchors.centerIn: parent
            width: Math.min(implicitWidth, parent.width)
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            visible: !button.busy
            text: button.text
            font: button.font
            color: Theme.onAccent
        }
        Spinner {
            anchors.centerIn: parent
            width: 20
            height: 20
            visible: button.busy
            running: button.busy
            color: Theme.onAccent
        }
    }

    background: Rectangle {
        radius: 10
        color: Theme.accent
        opacity: button.enabled || button.busy ? 1 : 0.5
        // The keyboard's ring: the text colour around the accent ground.
        Rectangle {
            objectName: "focusRing"
            anchors.fill: parent
            anchors.margins: -3
            radius: 13
            color: "transparent"
            border.width: 2
            border.color: Theme.text
            visible: button.visualFocus
        }
    }
}
