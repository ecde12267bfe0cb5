import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Orvane.Ui

// The owner's add menu: a new file, resource or draft, each by its dialog.
BottomSheet {
    id: addMenu
    objectName: "addMenu"
    title: qsTr("Add")
    signal chosen(string what)
    component AddEntry: ItemDelegate {
        id: entry
        property string iconName
        property string line
        Layout.fillWidth: true
        Accessible.name: text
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
        background: Rectangle { color: entry.hovered || entry.activeFocus ? Qt.rgba(1, 1, 1, 0.06) : "transparent" }
    }
    ColumnLayout {
        width: parent.width
        spacing: 0
        AddEntry {
            text: qsTr("New file")
            iconName: "note_add"
            onClicked: { addMenu.close(); addMenu.chosen("file") }
        }
        AddEntry {
            text: qsTr("New resource")
            iconName: "article"
            onClicked: { addMenu.close(); addMenu.chosen("resource") }
        }
        AddEntry {
            text: qsTr("New draft")
            iconName: "edit_note"
            line: qsTr("device-only — never leaves this phone until you promote it")
            onClicked: { addMenu.close(); addMenu.chosen("draft") }
        }
        Item { Layout.preferredHeight: 12 }
    }
}
