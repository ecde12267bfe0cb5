import QtQuick
import QtQuick.Layouts
import Orvane.Ui
import Orvane.Screens

// Pick or change the nickname; the controller checks it before the dialog
// closes.
OrvaneDialog {
    id: dialog
    objectName: "nicknameDialog"
    required property SettingsController controller

    title: dialog.controller.nickname === "" ? qsTr("Pick a nickname") : qsTr("Change your nickname")
    yesText: qsTr("Save")
    property string error: ""
    onAboutToShow: { error = ""; nicknameField.text = dialog.controller.nickname }
    onOpened: nicknameField.forceActiveFocus()
    function acceptCheck() {
        error = dialog.controller.saveNickname(nicknameField.text)
        return error === ""
    }
    SettingsNote { text: qsTr("1–20 chars: letters, digits, _ or -.") }
    OrvaneTextField {
        id: nicknameField
        Layout.fillWidth: true
        placeholderText: qsTr("nickname")
        Accessible.name: qsTr("nickname")
        maximumLength: 64
    }
    Text {
        Layout.fillWidth: true
        visible: text !== ""
        textFormat: Text.PlainText
        color: Theme.danger
        font.pixelSize: 12
        text: dialog.error
    }
}
