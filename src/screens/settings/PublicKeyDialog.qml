import QtQuick
import QtQuick.Layouts
import Orvane.Ui
import Orvane.Screens

// The user's public key, to copy or share.
OrvaneDialog {
    id: dialog
    objectName: "keyDialog"
    required property SettingsController controller

    title: "Your ORVANE key"
    yesText: "Close"
    SettingsNote { text: "Give this to someone who wants to grant you access to a being." }
    TextEdit {
        Layout.fillWidth: true
        readOnly: true
        selectByMouse: true
        textFormat: TextEdit.PlainText
        wrapMode: TextEdit.WrapAnywhere
        text: dialog.controller.pubHex
        color: Theme.accent
        font.pixelSize: 12
        font.family: "monospace"
        Accessible.name: "Your public key"
    }
    RowLayout {
        Layout.fillWidth: true
        SettingsAction { text: "Copy"; onClicked: dialog.controller.copyKey() }
        SettingsAction { text: "Share"; onClicked: dialog.controller.shareKey() }
    }
}
