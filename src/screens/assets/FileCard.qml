import QtQuick
import QtQuick.Layouts
import Orvane.Ui
import Orvane.Screens

// A file: its path, size and who wrote it last; a tap opens it, and the
// owner may delete it.
AssetsCard {
    id: fileRow
    required property AssetsController controller
    required property string path
    required property string sizeText
    required property string icon
    required property string markIcon
    required property string markLabel
    required property string markColor
    tappable: true
    accessibleName: fileRow.path
    onTapped: fileRow.controller.files.openFile(fileRow.path)
    Icon { name: fileRow.icon; color: Theme.accent; size: 22 }
    ColumnLayout {
        Layout.fillWidth: true
        spacing: 2
        Text {
            Layout.fillWidth: true
            textFormat: Text.PlainText
            text: fileRow.path
            color: Theme.text
            font.pixelSize: 15
            elide: Text.ElideMiddle
        }
        RowLayout {
            spacing: 6
            AssetsNote { Layout.fillWidth: false; text: fileRow.sizeText; font.pixelSize: 12 }
            Icon {
                visible: fileRow.markIcon !== ""
                name: fileRow.markIcon || "edit"
                color: fileRow.markColor || Theme.muted
                size: 14
                Accessible.name: fileRow.markIcon === "merge" ? qsTr("merged change") : qsTr("written by the being")
            }
            Text {
                visible: fileRow.markLabel !== ""
                textFormat: Text.PlainText
                text: fileRow.markLabel
                color: fileRow.markColor || Theme.muted
                font.pixelSize: 12
            }
        }
    }
    IconButton {
        visible: fileRow.controller.isOwner
        enabled: !fileRow.controller.working
        iconName: "delete"
        tip: qsTr("Delete %1").arg(fileRow.path)
        tint: Theme.danger
        onClicked: fileRow.controller.files.deleteFile(fileRow.path)
    }
}
