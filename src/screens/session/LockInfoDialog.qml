import QtQuick
import QtQuick.Layouts
import Orvane.Ui
import Orvane.Screens

// What a kept version is, with the way to release it.
OrvaneDialog {
    id: dialog
    objectName: "lockInfoDialog"
    required property BeingAdminController controller
    property versionCard card
    title: qsTr("Locked checkpoint")
    yesText: qsTr("Unlock")
    yesEnabled: card.version !== null && card.version !== undefined && !controller.changing
    onAccepted: controller.unlockVersion(card.version)

    function ask(which) {
        card = which
        open()
    }

    Text {
        textFormat: Text.PlainText
        text: qsTr("Checkpoint %1").arg(dialog.card.title)
        color: Theme.text
        font.pixelSize: 15
        font.weight: Font.DemiBold
    }
    MutedNote { visible: dialog.card.date.length > 0; text: dialog.card.date; font.pixelSize: 12 }
    MutedNote { visible: dialog.card.message.length > 0; text: "“" + dialog.card.message + "”"; font.italic: true; font.pixelSize: 12 }
    MutedNote { text: qsTr("This checkpoint is marked \"keep\" — it won't rotate out of your unlocked ring as you make more saves. You can release the keep whenever you want.") }
    MutedNote { text: qsTr("When you unlock it, it goes back into the normal ring and is subject to FIFO eviction the same as any other checkpoint.") }
}
