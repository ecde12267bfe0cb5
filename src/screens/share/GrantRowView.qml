import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Orvane.Ui
import Orvane.Screens

// One person who has access: the key's start (the whole key on hover), what
// they may do, and the copy and re-send actions.
Rectangle {
    id: row
    required property ShareController controller
    required property string subject
    required property string label
    required property string capability
    required property bool autoAccept
    required property bool canResend
    required property int index
    implicitHeight: rowLayout.implicitHeight + 12
    radius: 10
    color: Theme.surface
    border.width: 1
    border.color: Theme.hairline
    Accessible.role: Accessible.ListItem
    Accessible.name: (row.autoAccept ? qsTr("%1, %2, auto-accept") : qsTr("%1, %2"))
                     .arg(row.subject).arg(row.capability)

    RowLayout {
        id: rowLayout
        anchors.fill: parent
        anchors.leftMargin: 12
        anchors.rightMargin: 4
        spacing: 8
        Icon {
            name: "key"
            size: 20
            color: Theme.accent
        }
        Text {
            id: keyLabel
            textFormat: Text.PlainText
            Layout.fillWidth: true
            text: row.label
            color: Theme.text
            font.family: "monospace"
            font.pixelSize: 13
            elide: Text.ElideRight
            Accessible.role: Accessible.StaticText
            Accessible.name: row.subject
            HoverHandler { id: labelHover }
            ToolTip.text: row.subject
            ToolTip.visible: labelHover.hovered && row.subject.length > 0
            ToolTip.delay: 400
        }
        IconButton {
            objectName: "copyKey-" + row.index
            iconName: "content_copy"
            tip: qsTr("Copy key")
            iconSize: 20
            enabled: row.subject.length > 0
            onClicked: row.controller.copyKey(row.index)
        }
        AccentTextButton {
            objectName: "resend-" + row.index
            text: qsTr("Re-send")
            enabled: !row.controller.sharing && row.canResend
            Accessible.name: qsTr("Re-send access to %1").arg(row.subject.slice(0, 16))
            onClicked: row.controller.requestResend(row.index)
        }
    }
}
