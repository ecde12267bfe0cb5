import QtQuick
import QtQuick.Controls
import Orvane.Ui

// A secondary action inside a settings dialog, in the accent.
Button {
    id: action
    flat: true
    Accessible.name: text
    contentItem: Text {
        textFormat: Text.PlainText
        text: action.text
        color: action.enabled ? Theme.accent : Theme.muted
        font.pixelSize: 14
        font.weight: Font.DemiBold
    }
    background: Rectangle {
        radius: 8
        color: action.hovered ? Qt.rgba(1, 1, 1, 0.06) : "transparent"
        border.width: action.activeFocus ? 1 : 0
        border.color: Theme.accent
    }
}
