import QtQuick
import QtQuick.Layouts
import Orvane.Ui
import Orvane.Screens

// Open a being by its id: the settings close with it.
OrvaneDialog {
    id: dialog
    objectName: "openByIdDialog"
    required property SettingsController controller

    title: qsTr("Open a being by ID")
    yesText: qsTr("Open", "verb: open the being")
    onAboutToShow: idField.text = ""
    onOpened: idField.forceActiveFocus()
    onAccepted: dialog.controller.openById(idField.text)
    OrvaneTextField {
        id: idField
        Layout.fillWidth: true
        placeholderText: qsTr("being id")
        Accessible.name: qsTr("being id")
        onAccepted: dialog.accept()
    }
}
