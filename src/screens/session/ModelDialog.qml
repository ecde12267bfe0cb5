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
    OrvaneComboBox {
        id: modelBox
        Layout.fillWidth: true
        implicitHeight: 44
        fieldColor: Theme.background
        model: dialog.controller.modelChoices
        Accessible.name: qsTr("Model")
    }
}
