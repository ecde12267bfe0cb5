import QtQuick
import QtQuick.Controls.Basic
import Orvane.Ui

// A round icon-only button for app bars and rows. `tip` is both the hover
// tooltip and the name screen readers announce, so it is required. Disabled,
// the icon turns muted; `badge` above zero shows a small count at its
// top-right corner. Reached by Tab, it shows an accent ring and presses on
// Space, Enter or Return.
ToolButton {
    id: button

    required property string tip
    property string iconName
    property color tint: Theme.accent
    property int iconSize: 24
    property int badge: 0

    implicitWidth: 44
    implicitHeight: 44
    padding: 0
    focusPolicy: Qt.TabFocus
    // Enter and Return press it as Space does.
    Keys.onReturnPressed: (event) => { event.accepted = true; button.clicked() }
    Keys.onEnterPressed: (event) => { event.accepted = true; button.clicked() }

    Accessible.name: tip
    Accessible.description: badge > 0 ? qsTr("%1 new").arg(badge) : ""
    ToolTip.text: tip
    // Hidden once pressed until the pointer leaves: a menu or sheet the
    // button opens would otherwise lie under its tip.
    property bool _tipDone: false
    onPressedChanged: if (pressed) _tipDone = true
    onHoveredChanged: if (!hovered) _tipDone = false
    ToolTip.visible: hovered && !_tipDone && tip.length > 0
    ToolTip.delay: 400

    contentItem: Item {
        Icon {
            anchors.centerIn: parent
            name: button.iconName
            size: button.iconSize
            color: button.enabled ? button.tint : Theme.muted
        }
        CountChip {
            objectName: "badge"
            count: button.badge
            x: parent.width / 2 + button.iconSize / 2 - width / 2 - 2
            y: parent.height / 2 - button.iconSize / 2 - height / 2 + 2
        }
    }

    background: Rectangle {
        radius: width / 2
        color: button.down ? Theme.hairline : "transparent"
        border.width: button.visualFocus ? 2 : 0
        border.color: Theme.accent
    }
}
