import QtQuick
import QtQuick.Layouts
import Orvane.Ui

// Why a dialog's input will not do; shown only when there is a reason.
Text {
    Layout.fillWidth: true
    visible: text !== ""
    textFormat: Text.PlainText
    wrapMode: Text.Wrap
    color: Theme.dangerText
    font.pixelSize: 13
}
