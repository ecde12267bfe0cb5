import QtQuick
import QtQuick.Layouts
import Orvane.Ui
import Orvane.Screens

// A new draft, kept on this device only.
OrvaneDialog {
    id: draftDialog
    objectName: "draftDialog"
    required property DraftsController controller
    title: "New draft (device-only)"
    yesText: "Save draft"
    yesEnabled: draftName.text.trim() !== ""
    property string reason: ""
    onAboutToShow: { reason = ""; draftName.text = ""; draftContent.text = "" }
    onOpened: draftName.forceActiveFocus()
    // The dialog stays open with the reason when the input will not do.
    function acceptCheck() {
        reason = draftDialog.controller.saveDraft(draftName.text, draftContent.text)
        return reason === ""
    }
    onRejected: reason = ""
    AssetsNote {
        text: "Stays on THIS phone only — never sent to a node or the network. Promote it later to make it part of the being."
        font.pixelSize: 14
    }
    OrvaneTextField {
        id: draftName
        Layout.fillWidth: true
        placeholderText: "file name (e.g. notes.md)"
        Accessible.name: "file name"
        onTextChanged: draftDialog.reason = ""
    }
    AssetsTextArea { id: draftContent; placeholderText: "content"; minLines: 4; maxLines: 10 }
    AssetsReason { text: draftDialog.reason }
}
