import QtQuick
import QtQuick.Layouts
import Orvane.Ui
import Orvane.Screens

// The file as opened: its text to read or edit, copy, share or delete.
// Open while the controller shows a file.
BottomSheet {
    id: fileSheet
    objectName: "fileSheet"
    required property AssetsController controller
    readonly property FilesController files: controller.files
    readonly property fileSheetView state: files.fileSheet
    title: state.path || ""
    maxFraction: 0.95
    onClosed: if (fileSheet.files.fileSheet.open) fileSheet.files.closeFileSheet()
    ColumnLayout {
        width: parent.width
        height: fileSheet.hostHeight * 0.7
        spacing: 8
        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 16
            Layout.rightMargin: 8
            spacing: 2
            Text {
                objectName: "fileSheetPath"
                Layout.fillWidth: true
                textFormat: Text.PlainText
                text: fileSheet.state.path || ""
                color: Theme.text
                font.pixelSize: 16
                font.weight: Font.DemiBold
                elide: Text.ElideMiddle
            }
            IconButton { iconName: "content_copy"; tip: qsTr("Copy all"); onClicked: fileSheet.files.copyContent() }
            IconButton { iconName: "share"; tip: qsTr("Share / Send to…"); onClicked: fileSheet.files.shareContent() }
            IconButton {
                visible: fileSheet.controller.isOwner || fileSheet.controller.isProposer
                iconName: "delete"
                tip: fileSheet.controller.isProposer ? qsTr("Propose deleting this file") : qsTr("Delete file")
                tint: Theme.danger
                onClicked: {
                    const path = fileSheet.state.path
                    fileSheet.files.closeFileSheet()
                    fileSheet.files.deleteFile(path)
                }
            }
        }
        AssetsNote {
            Layout.leftMargin: 16
            Layout.rightMargin: 16
            visible: (fileSheet.state.note || "") !== ""
            text: fileSheet.state.note || ""
        }
        AssetsTextArea {
            id: fileText
            objectName: "fileText"
            Layout.leftMargin: 16
            Layout.rightMargin: 16
            Layout.fillHeight: true
            Layout.preferredHeight: -1
            minLines: 8
            maxLines: 1000
            readOnly: !fileSheet.state.editable
            placeholderText: fileSheet.state.path || qsTr("file")
        }
        // Someone the being is shared with sends the edit to its owner, saying why.
        OrvaneTextField {
            id: proposalMessage
            objectName: "proposalMessage"
            Layout.fillWidth: true
            Layout.leftMargin: 16
            Layout.rightMargin: 16
            visible: fileSheet.state.editable && fileSheet.controller.isProposer
            placeholderText: qsTr("What does your change do? (the owner reads this)")
            Accessible.name: qsTr("Message to the owner")
        }
        PrimaryButton {
            objectName: "saveButton"
            Layout.fillWidth: true
            Layout.leftMargin: 16
            Layout.rightMargin: 16
            Layout.bottomMargin: 12
            visible: fileSheet.state.editable
            text: fileSheet.controller.isProposer ? qsTr("PROPOSE CHANGE") : qsTr("SAVE")
            busy: fileSheet.controller.working
            enabled: !busy && fileText.text !== fileSheet.state.content
            onClicked: fileSheet.controller.isProposer
                       ? fileSheet.files.proposeEdit(fileText.text, proposalMessage.text)
                       : fileSheet.files.saveFile(fileText.text)
        }
        Item { Layout.preferredHeight: 4; visible: !fileSheet.state.editable }
    }
    Connections {
        target: fileSheet.files
        function onFileSheetChanged() {
            const state = fileSheet.files.fileSheet
            if (state.open) {
                fileText.text = state.content
                proposalMessage.text = ""
                fileSheet.open()
            } else {
                fileSheet.close()
            }
        }
    }
}
