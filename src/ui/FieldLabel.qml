import QtQuick
import QtQuick.Layouts
import Orvane.Ui

// A section or field caption, written in capitals by the screens.
Text {
    textFormat: Text.PlainText
    font.pixelSize: 11
    font.letterSpacing: 2
    color: Theme.accent
    horizontalAlignment: Text.AlignLeft
    Layout.fillWidth: true
}
