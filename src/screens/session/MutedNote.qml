import QtQuick
import QtQuick.Layouts
import Orvane.Ui

// A line of explanation in a dialog or sheet: muted, wrapped, full width.
Text {
    Layout.fillWidth: true
    textFormat: Text.PlainText
    wrapMode: Text.Wrap
    color: Theme.muted
    font.pixelSize: 13
}
