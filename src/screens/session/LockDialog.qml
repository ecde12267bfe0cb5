import QtQuick
import QtQuick.Layouts
import Orvane.Ui
import Orvane.Screens

// Marking one saved version "keep".
OrvaneDialog {
    id: dialog
    objectName: "lockDialog"
    required property BeingAdminController controller
    property versionCard card
    title: qsTr("Lock %1", "verb: make the version permanent").arg(card.title)
    yesText: qsTr("Lock forever")
    yesColor: Theme.violet
    onAccepted: controller.lockVersion(card.version)

    function ask(which) {
        card = which
        open()
    }

    Text {
        textFormat: Text.PlainText
        text: qsTr("You are about to lock checkpoint %1").arg(dialog.card.title)
        color: Theme.text
        font.pixelSize: 15
        font.weight: Font.DemiBold
        Layout.fillWidth: true
        wrapMode: Text.Wrap
    }
    MutedNote { visible: dialog.card.date.length > 0; text: dialog.card.date; font.pixelSize: 12 }
    MutedNote { visible: dialog.card.message.length > 0; text: "“" + dialog.card.message + "”"; font.italic: true; font.pixelSize: 12 }
    MutedNote { text: qsTr("Marks this checkpoint \"keep\" — it will not rotate out of your unlocked ring as you make more saves. You can release the keep any time from the Versions list (tap the LOCKED pill > Unlock).") }
}
