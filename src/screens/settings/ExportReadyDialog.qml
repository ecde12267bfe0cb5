import QtQuick
import QtQuick.Layouts
import Orvane.Ui
import Orvane.Screens

// The account export, ready to copy, share or save; closing it forgets the
// payload.
OrvaneDialog {
    id: dialog
    objectName: "exportedDialog"
    required property AccountSecretsController controller
    // "Save to file…": the page asks where.
    signal saveAsked()

    title: qsTr("Account export ready")
    yesText: qsTr("Done")
    width: Math.min((parent ? parent.width : 400) - 48, 600)
    onClosed: dialog.controller.forgetExport()
    SettingsNote { text: dialog.controller.exportSizeLine; font.pixelSize: 13 }
    Rectangle {
        Layout.fillWidth: true
        Layout.preferredHeight: Math.min(payloadText.implicitHeight + 16, 260)
        color: Theme.background
        radius: 8
        border.width: 1
        border.color: Theme.hairline
        clip: true
        Flickable {
            anchors.fill: parent
            anchors.margins: 8
            contentHeight: payloadText.implicitHeight
            TextEdit {
                id: payloadText
                width: parent.width
                readOnly: true
                selectByMouse: true
                textFormat: TextEdit.PlainText
                wrapMode: TextEdit.WrapAnywhere
                text: dialog.controller.exportText
                color: Theme.accent
                font.pixelSize: 10
                font.family: "monospace"
                Accessible.name: qsTr("Account export")
            }
        }
    }
    RowLayout {
        Layout.fillWidth: true
        SettingsAction { text: qsTr("Copy", "verb"); onClicked: dialog.controller.copyExport() }
        SettingsAction { text: qsTr("Share", "verb"); onClicked: dialog.controller.shareExport() }
        SettingsAction { text: qsTr("Save to file…"); onClicked: dialog.saveAsked() }
    }
}
