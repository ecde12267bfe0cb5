import QtQuick
import QtQuick.Layouts
import Orvane.Ui

// A quiet line of the files page: a count, an explanation, "None yet."
Text {
    Layout.fillWidth: true
    textFormat: Text.PlainText
    wrapMode: Text.Wrap
    color: Theme.muted
    font.pixelSize: 13
}
