import QtQuick
import QtQuick.Layouts
import Orvane.Ui

// Why a settings dialog did not do its work; takes no room when empty.
Text {
    Layout.fillWidth: true
    visible: text !== ""
    textFormat: Text.PlainText
    wrapMode: Text.Wrap
    color: Theme.danger
    font.pixelSize: 12
}
