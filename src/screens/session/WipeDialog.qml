import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Orvane.Ui
import Orvane.Screens

// Wiping the saved conversation, confirmed by typing WIPE.
OrvaneDialog {
    id: dialog
    objectName: "clearDialog"
    required property BeingAdminController controller
    title: qsTr("Reset conversation?")
    yesText: qsTr("Reset")
    yesDanger: true
    yesEnabled: controller.wipeConfirmed(wipeField.text)
    onAccepted: controller.clearConversation()
    onOpened: wipeField.forceActiveFocus()

    function ask() {
        wipeField.text = ""
        open()
    }

    Text {
        Layout.fillWidth: true
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        color: Theme.muted
        font.pixelSize: 14
        text: qsTr("This permanently erases this being's saved conversation history.\nHer persona, checkpoints and locked versions are untouched.\n\nType WIPE to confirm.")
    }
    OrvaneTextField {
        id: wipeField
        Layout.fillWidth: true
        placeholderText: qsTr("WIPE")
        Accessible.name: qsTr("Type WIPE to confirm")
        font.family: "monospace"
        font.letterSpacing: 4
        inputMethodHints: Qt.ImhUppercaseOnly
        onAccepted: if (dialog.controller.wipeConfirmed(text)) dialog.accept()
    }
}
