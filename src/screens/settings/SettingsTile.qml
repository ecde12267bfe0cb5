import QtQuick
import QtQuick.Layouts
import Orvane.Ui

// One row of the settings page: an icon, a title and a subtitle; a tap,
// Return or Space activates it.
Rectangle {
    id: tile
    property string iconName
    property string title
    property string subtitle
    signal activated()
    Layout.fillWidth: true
    Layout.bottomMargin: 8
    implicitHeight: row.implicitHeight + 24
    radius: 12
    color: hover.hovered ? Qt.lighter(Theme.surface, 1.15) : Theme.surface
    border.width: tile.activeFocus ? 2 : 1
    border.color: tile.activeFocus ? Theme.accent : Theme.hairline
    activeFocusOnTab: true
    Accessible.role: Accessible.Button
    Accessible.name: title
    Accessible.description: subtitle
    Keys.onReturnPressed: tile.activated()
    Keys.onEnterPressed: tile.activated()
    Keys.onSpacePressed: tile.activated()
    HoverHandler { id: hover; cursorShape: Qt.PointingHandCursor }
    TapHandler { onTapped: tile.activated() }
    RowLayout {
        id: row
        anchors.fill: parent
        anchors.margins: 12
        spacing: 14
        Icon { name: tile.iconName; color: Theme.accent; size: 22 }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            Text {
                Layout.fillWidth: true
                textFormat: Text.PlainText
                text: tile.title
                color: Theme.text
                font.pixelSize: 15
                wrapMode: Text.Wrap
            }
            Text {
                Layout.fillWidth: true
                visible: tile.subtitle !== ""
                textFormat: Text.PlainText
                text: tile.subtitle
                color: Theme.muted
                font.pixelSize: 12
                wrapMode: Text.Wrap
            }
        }
    }
}
