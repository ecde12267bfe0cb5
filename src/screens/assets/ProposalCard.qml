import QtQuick
import QtQuick.Layouts
import Orvane.Ui
import Orvane.Screens

// An open proposal, for the owner to reject or approve.
AssetsCard {
    id: proposalRow
    required property AssetsController controller
    required property string proposalId
    required property string from
    required property string message
    required property string summary
    accessibleName: proposalRow.from
    ColumnLayout {
        Layout.fillWidth: true
        spacing: 4
        Text {
            Layout.fillWidth: true
            textFormat: Text.PlainText
            text: proposalRow.from
            color: Theme.violet
            font.pixelSize: 13
            font.weight: Font.DemiBold
            elide: Text.ElideRight
        }
        Text {
            Layout.fillWidth: true
            textFormat: Text.PlainText
            text: proposalRow.message
            color: Theme.text
            font.pixelSize: 15
            wrapMode: Text.Wrap
        }
        AssetsNote {
            visible: proposalRow.summary !== ""
            text: proposalRow.summary
        }
        RowLayout {
            Layout.alignment: Qt.AlignRight
            spacing: 4
            AssetsTextButton {
                text: qsTr("Reject")
                tint: Theme.danger
                enabled: !proposalRow.controller.working
                onClicked: proposalRow.controller.proposals.reject(proposalRow.proposalId)
            }
            AssetsTextButton {
                text: qsTr("Approve")
                enabled: !proposalRow.controller.working
                onClicked: proposalRow.controller.proposals.approve(proposalRow.proposalId)
            }
        }
    }
}
