import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Orvane.Ui

// A text button in the accent colour, with an optional leading icon.
Button {
    id: action
    property string iconName
    flat: true
    leftPadding: 8
    rightPadding: 8
    Accessible.name: text
    contentItem: RowLayout {
        spacing: 6
        Icon {
            visible: action.iconName.length > 0
            name: action.iconName
            size: 18
            color: action.enabled ? Theme.accent : Theme.muted
        }
        Text {
            textFormat: Text.PlainText
            text: action.text
            color: action.enabled ? Theme.accent : Theme.muted
            font.pixelSize: 14
            font.weight: Font.DemiBold
        }
    }
    background: Rectangle {
        radius: 8
        color: action.down || action.hovered ? Theme.hairline : "transparent"
    }
}
