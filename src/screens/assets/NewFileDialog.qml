import QtQuick
import QtQuick.Layouts
import Orvane.Ui
import Orvane.Screens

// A new file of the being: its path and contents.
OrvaneDialog {
    id: newFileDialog
    objectName: "newFileDialog"
    required property FilesController controller
    title: "New file"
    yesText: "Create"
    yesEnabled: newPath.text.trim() !== ""
    property string reason: ""
    onAboutToShow: { reason = ""; newPath.text = ""; newContents.text = "" }
    onOpened: newPath.forceActiveFocus()
    // The dialog stays open with the reason when the input will not do.
    function acceptCheck() {
        reason = newFileDialog.controller.createFile(newPath.text, newContents.text)
        return reason === ""
    }
    onRejected: reason = ""
    OrvaneTextField {
        id: newPath
        Layout.fillWidth: true
        placeholderText: "path e.g. notes/idea.txt"
        Accessible.name: "path"
        onTextChanged: newFileDialog.reason = ""
    }
    AssetsTextArea { id: newContents; placeholderText: "contents"; minLines: 4; maxLines: 12 }
    AssetsReason { text: newFileDialog.reason }
}
