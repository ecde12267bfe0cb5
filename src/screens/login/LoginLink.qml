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
    contentItem: Text {
        textFormat: Text.PlainText
        text: link.text
        font: link.font
        color: link.hovered ? Theme.text : Theme.muted
        horizontalAlignment: Text.AlignHCenter
    }
    background: Item {}
}
