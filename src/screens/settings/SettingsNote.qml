import QtQuick
import QtQuick.Layouts
import Orvane.Ui

// A settings dialog's explanation.
Text {
    Layout.fillWidth: true
    textFormat: Text.PlainText
    wrapMode: Text.Wrap
    color: Theme.muted
    font.pixelSize: 14
}
