import QtQuick
import QtQuick.Layouts
import Orvane.Ui
import Orvane.Screens

// A new being descended from this one, from now or from a saved version.
OrvaneDialog {
    id: dialog
    objectName: "forkDialog"
    required property BeingAdminController controller
    property var version: null
    title: version === null ? qsTr("Fork a new being") : qsTr("Fork from #%1").arg(version)
    yesText: qsTr("Fork", "verb: make a new being from this one")
    onAccepted: controller.fork(forkField.text, version === null ? -1 : version)
    onOpened: forkField.forceActiveFocus()

    // `from`: a version number, or null for the being as it is now.
    function ask(from) {
        version = (from === undefined) ? null : from
        forkField.text = ""
        open()
    }

    MutedNote { text: qsTr("A new being, descended from this one. Its own person from here."); font.pixelSize: 14 }
    OrvaneTextField {
        id: forkField
        Layout.fillWidth: true
        placeholderText: qsTr("new being id")
        Accessible.name: qsTr("new being id")
        onAccepted: dialog.accept()
    }
}
