import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Orvane.Ui

// The owner's add menu: a new file, resource or draft, each by its dialog.
// Opened by keyboard, its first entry has the keyboard: arrows move, Enter
// or Space picks, Escape closes.
BottomSheet {
    id: addMenu
    objectName: "addMenu"
    title: qsTr("Add")
    signal chosen(string what)
    onOpened: newFile.forceActiveFocus(Qt.TabFocusReason)
    component AddEntry: ItemDelegate {
        id: entry
        property string iconName
        property string line
        Layout.fillWidth: true
        Accessible.name: text
        Keys.onReturnPressed: (event) => { event.accepted = true; entry.clicked() }
        Keys.onEnterPressed: (event) => { event.accepted = true; entry.clicked() }
        contentItem: RowLayout {
            spacing: 14
            Icon { name: entry.iconName; color: Theme.accent; size: 24 }
            ColumnLayout {
                spacing: 2
                Layout.fillWidth: true
                Text { Layout.fillWidth: true; textFormat: Text.PlainText; text: entry.text; color: Theme.text; font.pixelSize: 16 }
                Text {
                    Layout.fillWidth: true
                    visible: entry.line !== ""
                    textFormat: Text.PlainText
                    text: entry.line
                    color: Theme.muted
                    font.pixelSize: 12
                    wrapMode: Text.Wrap
                }
            }
        }
        background: Rectangle {
            color: entry.hovered || entry.activeFocus ? Qt.rgba(1, 1, 1, 0.06) : "transparent"
            border.width: entry.visualFocus ? 2 : 0
            border.color: Theme.accent
            radius: 6
        }
    }
    ColumnLayout {
        width: parent.width
        spacing: 0
        AddEntry {
            id: newFile
            objectName: "addNewFile"
            text: qsTr("New file")
            iconName: "note_add"
            KeyNavigation.down: newResource
            onClicked: { addMenu.close(); addMenu.chosen("file") }
        }
        AddEntry {
            id: newResource
            objectName: "addNewResource"
            text: qsTr("New resource")
            iconName: "article"
            KeyNavigation.up: newFile
            KeyNavigation.down: newDraft
            onClicked: { addMenu.close(); addMenu.chosen("resource") }
        }
        AddEntry {
            id: newDraft
            objectName: "addNewDraft"
            text: qsTr("New draft")
            iconName: "edit_note"
            line: qsTr("device-only — never leaves this phone until you promote it")
            KeyNavigation.up: newResource
            onClicked: { addMenu.close(); addMenu.chosen("draft") }
        }
        Item { Layout.preferredHeight: 12 }
    }
}
