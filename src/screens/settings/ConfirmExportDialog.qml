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
    // A second way out beside the yes button (empty: none), such as saving
    // to a file; it gets the typed password too.
    property string otherText: ""
    signal runOther(string password)

    yesText: qsTr("Export", "verb")
    yesEnabled: !dialog.controller.busy
    onAboutToShow: password.text = ""
    function acceptCheck() {
        dialog.run(password.text)
        return false
    }
    SettingsNote { id: noteText }
    SettingsSecret { id: password; visible: !dialog.hasPrompt; placeholderText: qsTr("your password, to confirm it’s you") }
    SettingsErrorLine { text: dialog.controller.dialogError }
    SettingsAction {
        objectName: "otherAction"
        visible: dialog.otherText.length > 0
        enabled: !dialog.controller.busy
        text: dialog.otherText
        onClicked: dialog.runOther(password.text)
    }
}
