import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Orvane.Ui
import Orvane.Screens

// The app lock's row: what it does, why it may be unavailable, and its
// switch, which always shows what the stores hold.
Rectangle {
    id: lockTile
    objectName: "lockRow"
    required property AppLockController controller

    Layout.fillWidth: true
    Layout.bottomMargin: 8
    implicitHeight: lockRow.implicitHeight + 24
    radius: 12
    color: Theme.surface
    border.width: 1
    border.color: Theme.hairline
    RowLayout {
        id: lockRow
        anchors.fill: parent
        anchors.margins: 12
        spacing: 14
        Item {
            implicitWidth: 22
            implicitHeight: 22
            Icon { anchors.centerIn: parent; visible: !lockTile.controller.lockBusy; name: "lock"; color: Theme.accent; size: 22 }
            Spinner { anchors.centerIn: parent; width: 20; height: 20; visible: lockTile.controller.lockBusy }
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            Text {
                Layout.fillWidth: true
                textFormat: Text.PlainText
                text: qsTr("Require fingerprint / PIN to open")
                color: lockTile.controller.lockAvailable ? Theme.text : Theme.muted
                font.pixelSize: 15
                wrapMode: Text.Wrap
            }
            Text {
                Layout.fillWidth: true
                textFormat: Text.PlainText
                text: lockTile.controller.lockNote
                color: Theme.muted
                font.pixelSize: 12
                wrapMode: Text.Wrap
            }
        }
        OrvaneSwitch {
            objectName: "lockSwitch"
            checked: lockTile.controller.lockOn
            enabled: lockTile.controller.lockAvailable && !lockTile.controller.lockBusy
            Accessible.name: qsTr("Require fingerprint / PIN to open")
            onToggled: {
                const wanted = checked
                checked = Qt.binding(() => lockTile.controller.lockOn)
                lockTile.controller.setLock(wanted)
            }
        }
    }
}
