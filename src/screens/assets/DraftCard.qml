import QtQuick
import QtQuick.Layouts
import Orvane.Ui
import Orvane.Screens

// A draft kept on this device: the owner may promote it to a file; anyone
// may delete it.
AssetsCard {
    id: draft
    required property AssetsController controller
    required property string name
    required property string countText
    accessibleName: draft.name
    Icon { name: "edit_note"; color: Theme.violet; size: 22 }
    ColumnLayout {
        Layout.fillWidth: true
        spacing: 2
        Text {
            Layout.fillWidth: true
            textFormat: Text.PlainText
            text: draft.name
            color: Theme.text
            font.pixelSize: 15
            elide: Text.ElideMiddle
        }
        AssetsNote { text: draft.countText; font.pixelSize: 12 }
    }
    IconButton {
        visible: draft.controller.isOwner
        enabled: !draft.controller.working
        iconName: "publish"
        tip: qsTr("Promote to live")
        onClicked: draft.controller.drafts.promoteDraft(draft.name)
    }
    IconButton {
        iconName: "delete"
        tip: qsTr("Delete draft %1").arg(draft.name)
        tint: Theme.danger
        onClicked: draft.controller.drafts.deleteDraft(draft.name)
    }
}
