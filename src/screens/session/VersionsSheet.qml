import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Orvane.Ui
import Orvane.Screens

// The being's saved versions, newest last as the node lists them: each
// card with its number, date and message, a LOCKED pill for a kept one, and
// for the owner the Lock and Fork actions.
BottomSheet {
    id: sheet
    objectName: "versionsSheet"
    title: qsTr("Versions")
    maxFraction: 0.9

    required property BeingAdminController controller
    // Only the owner locks and forks.
    property bool isOwner: false
    signal lockAsked(versionCard card)
    signal lockInfoAsked(versionCard card)
    signal forkAsked(versionCard card)

    ColumnLayout {
        width: parent.width
        spacing: 10

        GradientTitle {
            Layout.topMargin: 4
            text: qsTr("Versions")
            size: 18
            letterSpacing: 1
            Accessible.name: qsTr("Versions")
        }
        Text {
            visible: list.count === 0
            textFormat: Text.PlainText
            text: qsTr("No versions yet.")
            color: Theme.muted
            font.pixelSize: 14
        }
        ListView {
            id: list
            Layout.fillWidth: true
            Layout.preferredHeight: Math.min(contentHeight, sheet.hostHeight * 0.6)
            Layout.bottomMargin: 12
            clip: true
            spacing: 10
            model: sheet.controller.versions
            Accessible.name: qsTr("Saved versions")
            delegate: Rectangle {
                id: card
                required property int index
                required property var version
                required property string title
                required property bool locked
                required property string date
                required property string message
                readonly property bool usable: version !== null && version !== undefined
                width: ListView.view.width
                implicitHeight: cardColumn.implicitHeight + 24
                radius: 10
                color: Theme.background
                border.width: 1
                border.color: locked ? Qt.rgba(Theme.violet.r, Theme.violet.g, Theme.violet.b, 0.5) : Theme.hairline

                ColumnLayout {
                    id: cardColumn
                    x: 12
                    y: 12
                    width: parent.width - 24
                    spacing: 6
                    RowLayout {
                        spacing: 8
                        Text {
                            textFormat: Text.PlainText
                            text: card.title
                            color: Theme.accent
                            font.bold: true
                            font.pixelSize: 15
                        }
                        Rectangle {
                            visible: card.locked
                            implicitWidth: pillRow.implicitWidth + 12
                            implicitHeight: pillRow.implicitHeight + 4
                            radius: 8
                            color: Qt.rgba(Theme.violet.r, Theme.violet.g, Theme.violet.b, 0.15)
                            border.color: Qt.rgba(Theme.violet.r, Theme.violet.g, Theme.violet.b, 0.5)
                            Accessible.role: Accessible.Button
                            Accessible.name: qsTr("Locked %1").arg(card.title)
                            Row {
                                id: pillRow
                                anchors.centerIn: parent
                                spacing: 4
                                Icon { name: "lock"; color: Theme.violet; size: 12; anchors.verticalCenter: parent.verticalCenter }
                                Text { textFormat: Text.PlainText; text: qsTr("LOCKED", "state of a version"); color: Theme.violet; font.pixelSize: 10; font.bold: true }
                            }
                            TapHandler { onTapped: sheet.lockInfoAsked(sheet.controller.versions.at(card.index)) }
                        }
                        Item { Layout.fillWidth: true }
                        Text {
                            textFormat: Text.PlainText
                            text: card.date
                            color: Theme.muted
                            font.pixelSize: 11
                        }
                    }
                    Text {
                        Layout.fillWidth: true
                        visible: card.message.length > 0
                        textFormat: Text.PlainText
                        text: card.message
                        color: Theme.text
                        font.pixelSize: 14
                        wrapMode: Text.Wrap
                    }
                    RowLayout {
                        // Only the owner acts, and only on a version with a number.
                        visible: sheet.isOwner && card.usable
                        spacing: 4
                        Button {
                            visible: !card.locked
                            enabled: !sheet.controller.changing
                            flat: true
                            text: qsTr("Lock", "verb: make the version permanent")
                            Accessible.name: qsTr("Lock %1", "verb: make the version permanent").arg(card.title)
                            onClicked: sheet.lockAsked(sheet.controller.versions.at(card.index))
                            contentItem: Row {
                                spacing: 4
                                Icon { name: "lock"; color: Theme.violet; size: 16; anchors.verticalCenter: parent.verticalCenter }
                                Text { textFormat: Text.PlainText; text: qsTr("Lock", "verb: make the version permanent"); color: Theme.violet; font.pixelSize: 13; font.bold: true }
                            }
                            background: Item {}
                        }
                        Button {
                            enabled: !sheet.controller.changing
                            flat: true
                            text: qsTr("Fork", "verb: make a new being from this one")
                            Accessible.name: qsTr("Fork from %1").arg(card.title)
                            onClicked: {
                                sheet.close()
                                sheet.forkAsked(sheet.controller.versions.at(card.index))
                            }
                            contentItem: Row {
                                spacing: 4
                                Icon { name: "fork_right"; color: Theme.accent; size: 16; anchors.verticalCenter: parent.verticalCenter }
                                Text { textFormat: Text.PlainText; text: qsTr("Fork", "verb: make a new being from this one"); color: Theme.accent; font.pixelSize: 13; font.bold: true }
                            }
                            background: Item {}
                        }
                    }
                }
            }
        }
    }
}
