import QtQuick
import QtQuick.Controls.Basic
import Orvane.Ui

// The "‹" at the left end of a page header, which closes the page.
ToolButton {
    id: back

    property color tint: Theme.text

    implicitWidth: 44
    font.pixelSize: 26
    Accessible.name: "Back"
    background: Item {}
    contentItem: Text {
        textFormat: Text.PlainText
        text: "‹"
        font: back.font
        color: back.tint
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
    }
}
