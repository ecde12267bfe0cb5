import QtQuick
import QtQuick.Controls
import Orvane.Ui

// A flat button of words in the tint colour (muted while disabled).
Button {
    id: textButton
    property color tint: Theme.accent
    flat: true
    Accessible.name: text
    contentItem: Text {
        textFormat: Text.PlainText
        text: textButton.text
        color: textButton.enabled ? textButton.tint : Theme.muted
        font.pixelSize: 14
        font.weight: Font.DemiBold
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
    }
    background: Rectangle {
        radius: 8
        color: textButton.hovered ? Qt.rgba(1, 1, 1, 0.06) : "transparent"
        border.width: textButton.activeFocus ? 1 : 0
        border.color: Theme.accent
    }
}
