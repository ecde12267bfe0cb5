import QtQuick
import QtQuick.Layouts
import Orvane.Ui

// A section or field caption, written in capitals by the screens. Given a
// width (as a layout's row gives it), a long caption wraps.
Text {
    textFormat: Text.PlainText
    wrapMode: Text.Wrap
    font.pixelSize: 11
    font.letterSpacing: 2
    color: Theme.accent
    horizontalAlignment: Text.AlignLeft
    Layout.fillWidth: true
}
