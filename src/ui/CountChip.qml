import QtQuick
import Orvane.Ui

// A small danger-coloured pill with a count in bold white, for unread or
// pending things on buttons and menu entries. It hides itself at zero (and
// below), so owners can bind the count without a visibility rule.
Rectangle {
    id: chip

    property int count: 0
    // Counts above this read "99+" and the like.
    property int cap: 99

    visible: count > 0
    implicitHeight: 16
    implicitWidth: Math.max(implicitHeight, label.implicitWidth + 8)
    radius: height / 2
    color: Theme.danger

    Accessible.role: Accessible.StaticText
    Accessible.name: label.text

    Text {
        id: label
        textFormat: Text.PlainText
        anchors.centerIn: parent
        text: chip.count > chip.cap ? chip.cap + "+" : String(chip.count)
        color: "white"
        font.pixelSize: 10
        font.bold: true
    }
}
