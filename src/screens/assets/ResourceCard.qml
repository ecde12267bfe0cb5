import QtQuick
import QtQuick.Layouts
import Orvane.Ui

// A resource: its first line and length; a tap shows its whole text.
AssetsCard {
    id: resourceRow
    required property string line
    required property string countText
    required property string summary
    tappable: true
    accessibleName: resourceRow.line
    Icon { name: "article"; color: Theme.accent; size: 22 }
    ColumnLayout {
        Layout.fillWidth: true
        spacing: 2
        Text {
            Layout.fillWidth: true
            textFormat: Text.PlainText
            text: resourceRow.line
            color: Theme.text
            font.pixelSize: 15
            elide: Text.ElideRight
        }
        AssetsNote { text: resourceRow.countText; font.pixelSize: 12 }
    }
}
