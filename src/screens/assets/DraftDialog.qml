import QtQuick
import QtQuick.Layouts
import Orvane.Ui
import Orvane.Screens

// A new draft, kept on this device only.
OrvaneDialog {
    id: draftDialog
    objectName: "draftDialog"
    required property DraftsController controller
    title: qsTr("New draft (device-only)")
    yesText: qsTr("Save draft")
    yesEnabled: draftName.text.trim() !== ""
    property string reason: ""
    // Set while the dialog opens again with a draft the device could not keep.
    property bool restoring: false
    onAboutToShow: {
        if (restoring) {
            restoring = false
            return
        }
        reason = ""; draftName.text = ""; draftContent.text = ""
    }
    onOpened: draftName.forceActiveFocus()
    // A replaced draft that could not be kept comes back with its text.
    Connections {
        target: draftDialog.controller
        function onKeepEditing(name: string, content: string, why: string) {
            draftName.text = name
            draftContent.text = content
            draftDialog.reason = why
            draftDialog.restoring = true
            draftDialog.open()
        }
    }
    // The dialog stays open with the reason when the input will not do.
    function acceptCheck() {
        reason = draftDialog.controller.saveDraft(draftName.text, draftContent.text)
        return reason === ""
    }
    onRejected: reason = ""
    AssetsNote {
        text: qsTr("Stays on THIS phone only — never sent to a node or the network. Promote it later to make it part of the being.")
        font.pixelSize: 14
    }
    OrvaneTextField {
        id: draftName
        Layout.fillWidth: true
        placeholderText: qsTr("file name (e.g. notes.md)")
        Accessible.name: qsTr("file name")
        onTextChanged: draftDialog.reason = ""
    }
    AssetsTextArea { id: draftContent; placeholderText: qsTr("content"); minLines: 4; maxLines: 10 }
    AssetsReason { text: draftDialog.reason }
}
