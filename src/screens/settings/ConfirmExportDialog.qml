import QtQuick
import Orvane.Ui
import Orvane.Screens

// Backup and the move to a new device: they confirm with the device's
// prompt, or with the account password where the device has none. The page
// says what the dialog exports (`run`) and closes it on dialogDone.
OrvaneDialog {
    id: dialog
    required property AccountSecretsController controller
    required property bool hasPrompt
    property alias note: noteText.text
    // Runs the export with the typed password.
    signal run(string password)

    yesText: "Export"
    yesEnabled: !dialog.controller.busy
    onAboutToShow: password.text = ""
    function acceptCheck() {
        dialog.run(password.text)
        return false
    }
    SettingsNote { id: noteText }
    SettingsSecret { id: password; visible: !dialog.hasPrompt; placeholderText: "your password, to confirm it’s you" }
    SettingsErrorLine { text: dialog.controller.dialogError }
}
