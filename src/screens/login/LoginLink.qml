import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Orvane.Ui

// A plain text button of the login screen, in muted; stays enabled while busy.
Button {
    id: link
    flat: true
    Layout.alignment: Qt.AlignHCenter
    font.pixelSize: 14
    Accessible.name: text
    // Enter and Return press it as Space does.
    Keys.onReturnPressed: (event) => { event.accepted = true; link.clicked() }
    Keys.onEnterPressed: (event) => { event.accepted = true; link.clicked() }
    contentItem: Text {
        textFormat: Text.PlainText
        text: link.text
        font: link.font
        color: link.hovered || link.visualFocus ? Theme.text : Theme.muted
        horizontalAlignment: Text.AlignHCenter
    }
    background: Rectangle {
        color: "transparent"
        radius: 8
        border.width: link.visualFocus ? 2 : 0
        border.color: Theme.accent
    }
}
