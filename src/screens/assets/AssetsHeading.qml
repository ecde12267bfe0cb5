import QtQuick
import QtQuick.Layouts
import Orvane.Ui

// The heading of one section of the files page ("FILES (3)").
Text {
    Layout.fillWidth: true
    Layout.topMargin: 18
    textFormat: Text.PlainText
    color: Theme.muted
    font.pixelSize: 12
    font.weight: Font.DemiBold
    font.letterSpacing: 1.2
    Accessible.role: Accessible.Heading
    Accessible.name: text
}
