import QtQuick
import QtQuick.Controls.Basic
import Orvane.Ui

// The transient notice at the bottom of a screen: one line or two on the
// surface colour, with an optional action at its right end. Put one in a
// screen (it places itself at the bottom of its parent) and call
// show(text, durationMs); a newer notice replaces the one on show and starts
// its own time.
Item {
    id: bar

    // What the action button says; none when empty.
    property string actionText
    // How long a notice stays when show() is given no duration.
    property int defaultDuration: 4000
    // The notice on show, or the last one shown.
    readonly property string text: label.text
    readonly property bool shown: state === "shown"

    // The action button was pressed; the notice hides at once.
    signal actionTriggered()

    function show(message, durationMs) {
        label.text = message
        hideTimer.interval = durationMs > 0 ? durationMs : defaultDuration
        hideTimer.restart()
        state = "shown"
    }

    function hide() {
        hideTimer.stop()
        state = ""
    }

    anchors.left: parent ? parent.left : undefined
    anchors.right: parent ? parent.right : undefined
    anchors.bottom: parent ? parent.bottom : undefined
    height: panel.height + 32
    z: 1000
    visible: opacity > 0
    opacity: 0

    Accessible.role: Accessible.AlertMessage
    Accessible.name: label.text

    states: State {
        name: "shown"
        PropertyChanges { target: bar; opacity: 1 }
        PropertyChanges { target: panel; anchors.bottomMargin: 16 }
    }
    transitions: Transition {
        NumberAnimation { properties: "opacity,anchors.bottomMargin"; duration: 150 }
    }

    Timer {
        id: hideTimer
        onTriggered: bar.hide()
    }

    Rectangle {
        id: panel
        objectName: "snackPanel"
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 0
        width: Math.min(parent.width - 32, 560)
        height: Math.max(48, Math.max(label.implicitHeight, action.visible ? action.implicitHeight : 0) + 12)
        radius: 8
        color: Theme.surface
        border.width: 1
        border.color: Theme.hairline

        Text {
            id: label
            objectName: "snackText"
            textFormat: Text.PlainText
            anchors.left: parent.left
            anchors.right: action.visible ? action.left : parent.right
            anchors.verticalCenter: parent.verticalCenter
            leftPadding: 16
            rightPadding: 8
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
            font.pixelSize: 14
            color: Theme.text
        }

        Button {
            id: action
            anchors.right: parent.right
            anchors.rightMargin: 4
            anchors.verticalCenter: parent.verticalCenter
            visible: bar.actionText.length > 0
            text: bar.actionText
            flat: true
            font.pixelSize: 14
            font.weight: Font.DemiBold
            Accessible.name: text
            contentItem: Text {
                textFormat: Text.PlainText
                text: action.text
                font: action.font
                color: Theme.accent
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
            }
            background: Rectangle {
                radius: 6
                color: action.down ? Theme.hairline : "transparent"
            }
            onClicked: {
                bar.hide()
                bar.actionTriggered()
            }
        }
    }
}
