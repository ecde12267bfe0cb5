import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Orvane.Ui
import Orvane.Screens

// A fork of the shown public being into the user's own beings, under a new
// id (offered from its name).
Dialog {
    id: forkDialog
    objectName: "forkDialog"
    required property BrowseController controller
    anchors.centerIn: parent
    modal: true
    title: qsTr("Fork to your beings")

    background: Rectangle {
        color: Theme.surface
        radius: 16
        border.width: 1
        border.color: Theme.hairline
    }
    header: Text {
        textFormat: Text.PlainText
        text: forkDialog.title
        Accessible.role: Accessible.StaticText
        Accessible.name: text
        color: Theme.text
        font.pixelSize: 18
        font.weight: Font.DemiBold
        leftPadding: 24
        rightPadding: 24
        topPadding: 22
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 14
        Text {
            textFormat: Text.PlainText
            Layout.fillWidth: true
            text: qsTr("A copy you own, descended from this public one — its own person from here.")
            color: Theme.muted
            font.pixelSize: 14
            wrapMode: Text.Wrap
        }
        FieldLabel { text: qsTr("new being id") }
        OrvaneTextField {
            id: forkField
            objectName: "forkId"
            Layout.fillWidth: true
            Accessible.name: qsTr("new being id")
            onAccepted: forkDialog.accept()
        }
    }

    footer: DialogButtonBox {
        background: Item {}
        alignment: Qt.AlignRight
        Button {
            id: forkNo
            text: qsTr("Cancel")
            flat: true
            Accessible.name: text
            DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
            contentItem: Text { textFormat: Text.PlainText; text: forkNo.text; color: Theme.muted; font.pixelSize: 14; font.weight: Font.Medium }
            background: Item {}
        }
        Button {
            id: forkYes
            text: qsTr("Fork", "verb: make a new being from this one")
            flat: true
            Accessible.name: text
            DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
            contentItem: Text { textFormat: Text.PlainText; text: forkYes.text; color: Theme.accent; font.pixelSize: 14; font.weight: Font.Bold }
            background: Item {}
        }
    }
    onAccepted: forkDialog.controller.fork(forkField.text)

    // Opens with `suggestion` as the new id, ready to change.
    function offer(suggestion) {
        forkField.text = suggestion
        forkDialog.open()
    }
}
