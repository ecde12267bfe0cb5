import QtQuick
import QtQuick.Layouts
import Orvane.Ui
import Orvane.Screens

// The user's public key, to copy or share.
OrvaneDialog {
    id: dialog
    objectName: "keyDialog"
    required property SettingsController controller

    title: qsTr("Your ORVANE key")
    yesText: qsTr("Close")
    SettingsNote { text: qsTr("Give this to someone who wants to grant you access to a being.") }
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
        Accessible.name: qsTr("Your public key")
    }
    RowLayout {
        Layout.fillWidth: true
        SettingsAction { text: qsTr("Copy", "verb"); onClicked: dialog.controller.copyKey() }
        SettingsAction { text: qsTr("Share", "verb"); onClicked: dialog.controller.shareKey() }
    }
}
