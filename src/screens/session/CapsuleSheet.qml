import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Orvane.Ui
import Orvane.Screens

// Who can reach the being: public or private now, or public on a date.
BottomSheet {
    id: sheet
    objectName: "capsuleSheet"
    required property BeingAdminController controller
    title: qsTr("Visibility")
    // Read when the sheet opens; fixed while it is open.
    property bool wasPublic: false
    property string opening: ""
    // The user chose to pick an opening date.
    signal dateAsked()

    function ask() {
        wasPublic = controller.isPublic
        opening = controller.unsealDate
        open()
    }

    component Choice: ItemDelegate {
        id: choice
        property string note
        property string iconName
        property color tint: Theme.accent
        Layout.fillWidth: true
        Accessible.name: text
        Accessible.description: note
        enabled: !sheet.controller.changing
        contentItem: RowLayout {
            spacing: 12
            Icon { visible: choice.iconName.length > 0; name: choice.iconName; color: choice.tint; size: 22 }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 2
                Text { Layout.fillWidth: true; textFormat: Text.PlainText; text: choice.text; color: Theme.text; font.pixelSize: 15; font.weight: Font.DemiBold; wrapMode: Text.Wrap }
                Text { Layout.fillWidth: true; textFormat: Text.PlainText; text: choice.note; color: Theme.muted; font.pixelSize: 12; wrapMode: Text.Wrap }
            }
        }
        background: Rectangle { color: choice.down ? Theme.hairline : "transparent"; radius: 8 }
    }

    ColumnLayout {
        width: parent.width
        spacing: 8
        RowLayout {
            Layout.fillWidth: true
            spacing: 10
            Icon { name: sheet.wasPublic ? "public" : "lock"; color: sheet.wasPublic ? Theme.accent : Theme.muted; size: 22 }
            Text {
                textFormat: Text.PlainText
                text: sheet.wasPublic ? qsTr("This being is PUBLIC") : qsTr("This being is PRIVATE")
                Layout.fillWidth: true
                wrapMode: Text.Wrap
                color: Theme.text
                font.pixelSize: 17
                font.weight: Font.DemiBold
            }
        }
        MutedNote {
            text: sheet.wasPublic
                  ? qsTr("Anyone can read it and fork their own copy. You stay the owner of THIS being; their forks are their own.")
                  : qsTr("Only you (and people you grant) can reach it. Make it public to let anyone read + fork it.")
        }
        Choice {
            visible: sheet.wasPublic
            text: qsTr("Make private")
            iconName: "lock"
            note: qsTr("New visitors can't fork it anymore. Existing forks stay — they're their own beings now (GitHub-style).")
            onClicked: { sheet.close(); sheet.controller.makePrivate() }
        }
        Choice {
            visible: !sheet.wasPublic
            text: qsTr("Make public now")
            iconName: "public"
            note: qsTr("Anyone can read + fork it starting immediately. You can flip back to private at any time.")
            onClicked: { sheet.close(); sheet.controller.makePublic() }
        }
        Choice {
            visible: !sheet.wasPublic
            text: qsTr("Time capsule — open on a date")
            iconName: "schedule"
            tint: Theme.violet
            note: sheet.opening.length > 0 ? qsTr("Currently set to open %1").arg(sheet.opening)
                                           : qsTr("Pick a future date when this should auto-flip to public.")
            onClicked: {
                sheet.close()
                sheet.dateAsked()
            }
        }
        Choice {
            visible: !sheet.wasPublic && sheet.opening.length > 0
            text: qsTr("Clear scheduled opening")
            iconName: "close"
            onClicked: { sheet.close(); sheet.controller.clearCapsule() }
        }
        Item { Layout.preferredHeight: 12 }
    }
}
