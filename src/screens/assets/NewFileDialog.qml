import QtQuick
import QtQuick.Layouts
import Orvane.Ui
import Orvane.Screens

// A new file of the being: its path and contents.
OrvaneDialog {
    id: newFileDialog
    objectName: "newFileDialog"
    required property FilesController controller
    // The file goes to the owner as a proposal, with a message.
    property bool proposing: false
    title: proposing ? qsTr("Propose a new file") : qsTr("New file")
    yesText: proposing ? qsTr("Propose") : qsTr("Create")
    yesEnabled: newPath.text.trim() !== ""
    property string reason: ""
    onAboutToShow: { reason = ""; newPath.text = ""; newContents.text = ""; newMessage.text = "" }
    onOpened: newPath.forceActiveFocus()
    // The dialog stays open with the reason when the input will not do.
    function acceptCheck() {
        reason = newFileDialog.controller.createFile(newPath.text, newContents.text,
                                                     proposing ? newMessage.text : "")
        return reason === ""
    }
    onRejected: reason = ""
    OrvaneTextField {
        id: newPath
        Layout.fillWidth: true
        placeholderText: qsTr("path e.g. notes/idea.txt")
        Accessible.name: qsTr("path")
        onTextChanged: newFileDialog.reason = ""
    }
    AssetsTextArea { id: newContents; placeholderText: qsTr("contents"); minLines: 4; maxLines: 12 }
    OrvaneTextField {
        id: newMessage
        objectName: "newFileMessage"
        visible: newFileDialog.proposing
        Layout.fillWidth: true
        placeholderText: qsTr("What is it for? (the owner reads this)")
        Accessible.name: qsTr("Message to the owner")
    }
    AssetsReason { text: newFileDialog.reason }
}
