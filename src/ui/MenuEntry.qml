import QtQuick
import QtQuick.Controls.Basic
import Orvane.Ui

// One entry of a PopupMenu: an optional icon, the text, and an optional
// count chip (hidden at zero). Choosing it makes the menu emit
// triggered(value). `danger` draws the text in the danger colour, for
// entries that delete or leave.
MenuItem {
    id: entry

    property var value
    property string iconName
    property int count: 0
    property bool danger: false

    Accessible.name: text
    Accessible.description: count > 0 ? qsTr("%1 new").arg(count) : ""

    // Enter and Return choose the highlighted entry as Space does.
    Keys.onReturnPressed: (event) => { event.accepted = true; if (entry.enabled) entry.clicked() }
    Keys.onEnterPressed: (event) => { event.accepted = true; if (entry.enabled) entry.clicked() }

    implicitHeight: 44
    leftPadding: 14
    rightPadding: 14

    onTriggered: {
        const popup = entry.menu as PopupMenu
        if (popup)
            popup.entryChosen(entry.value)
    }

    readonly property color tone: !enabled ? Theme.muted : (danger ? Theme.danger : Theme.text)

    contentItem: Row {
        spacing: 12
        Icon {
            anchors.verticalCenter: parent.verticalCenter
            visible: entry.iconName.length > 0
            name: entry.iconName
            size: 20
            color: entry.enabled ? (entry.danger ? Theme.danger : Theme.accent) : Theme.muted
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            textFormat: Text.PlainText
            text: entry.text
            font.pixelSize: 15
            color: entry.tone
        }
        CountChip {
            objectName: "entryChip"
            anchors.verticalCenter: parent.verticalCenter
            count: entry.count
        }
    }

    background: Rectangle {
        implicitWidth: 200
        color: entry.highlighted ? Theme.hairline : "transparent"
        border.width: entry.visualFocus ? 2 : 0
        border.color: Theme.accent
        radius: 6
    }
}
