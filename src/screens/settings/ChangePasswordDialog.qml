import QtQuick
import Orvane.Ui
import Orvane.Screens

// Change password: the current one and the new one twice. Closed by the
// page once the controller says the bundle is sealed again.
OrvaneDialog {
    id: dialog
    objectName: "passwordDialog"
    required property AccountSecretsController controller

    title: qsTr("Change password")
    yesText: qsTr("Change", "verb: change the password")
    yesEnabled: !dialog.controller.busy
    onAboutToShow: { currentPw.text = ""; newPw.text = ""; confirmPw.text = "" }
    onOpened: currentPw.forceActiveFocus()
    function acceptCheck() {
        dialog.controller.changePassword(currentPw.text, newPw.text, confirmPw.text)
        return false
    }
    SettingsNote { text: qsTr("Your seed bundle gets re-encrypted with the new password. Your beings are unaffected — vault keys come from the seed, not the password.") }
    SettingsSecret { id: currentPw; placeholderText: qsTr("current password") }
    SettingsSecret { id: newPw; placeholderText: qsTr("new password (8+ chars)") }
    SettingsSecret { id: confirmPw; placeholderText: qsTr("confirm new password") }
    SettingsErrorLine { text: dialog.controller.dialogError }
}
