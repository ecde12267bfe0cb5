import QtQuick
import Orvane.Ui
import Orvane.Screens

// One being: its round avatar and, under it, its name on one line.
Item {
    id: cell
    required property browseCell being
    property color ground: Theme.background
    signal tapped()

    Accessible.role: Accessible.Button
    Accessible.name: being.name
    Accessible.onPressAction: cell.tapped()

    Column {
        anchors.centerIn: parent
        width: parent.width - 12
        spacing: 8
        BrowseAvatar {
            anchors.horizontalCenter: parent.horizontalCenter
            width: Math.min(76, cell.width - 28)
            height: width
            source: cell.being.avatarUrl
            initial: cell.being.initial
            ground: cell.ground
        }
        Text {
            textFormat: Text.PlainText
            width: parent.width
            text: cell.being.name
            color: Theme.text
            font.pixelSize: 13
            horizontalAlignment: Text.AlignHCenter
            elide: Text.ElideRight
            maximumLineCount: 1
        }
    }
    TapHandler { onTapped: cell.tapped() }
}
