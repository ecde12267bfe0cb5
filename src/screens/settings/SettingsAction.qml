import QtQuick
import QtQuick.Controls
import Orvane.Ui

// A secondary action inside a settings dialog, in the accent.
Button {
    id: action
    flat: true
    Accessible.name: text
    // Enter and Return press it as Space does.
    Keys.onReturnPressed: (event) => { event.accepted = true; action.clicked() }
    Keys.onEnterPressed: (event) => { event.accepted = true; action.clicked() }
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
        border.width: action.visualFocus ? 2 : 0
        border.color: Theme.accent
    }
}
