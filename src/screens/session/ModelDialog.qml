import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Orvane.Ui
import Orvane.Screens

// The model this being talks on, picked from the node's choices.
OrvaneDialog {
    id: dialog
    objectName: "modelDialog"
    required property BeingAdminController controller
    title: qsTr("Model for this being")
    yesText: qsTr("Set")
    onAccepted: controller.setModel(modelBox.currentText)

    // Opens on the being's present model.
    function ask() {
        modelBox.currentIndex = Math.max(0, controller.modelChoices.indexOf(controller.modelStart))
        open()
    }

    Text {
        Layout.fillWidth: true
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        color: Theme.muted
        font.pixelSize: 14
        text: qsTr("The model THIS being talks on. Falls back to your app-wide model if it can’t be served.")
    }
    ComboBox {
        id: modelBox
        Layout.fillWidth: true
        model: dialog.controller.modelChoices
        Accessible.name: qsTr("Model")
        contentItem: Text {
            textFormat: Text.PlainText
            leftPadding: 12
            text: modelBox.displayText
            color: Theme.text
            font.pixelSize: 15
            verticalAlignment: Text.AlignVCenter
        }
        background: Rectangle {
            implicitHeight: 44
            color: Theme.background
            radius: 10
            border.width: 1
            border.color: modelBox.activeFocus ? Theme.accent : Theme.hairline
        }
    }
}
