import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Orvane.Ui
import Orvane.Screens

// The being's name and core identity; a blank one is never stored.
OrvaneDialog {
    id: dialog
    objectName: "identityDialog"
    required property BeingAdminController controller
    title: qsTr("Edit identity")
    yesText: qsTr("Apply")
    yesEnabled: controller.identityAcceptable(nameField.text, baseField.text)
    onAccepted: controller.editIdentity(nameField.text, baseField.text)

    // Opens on what the being is now.
    function ask() {
        nameField.text = controller.identityName
        baseField.text = controller.identityBase
        open()
    }

    OrvaneTextField {
        id: nameField
        Layout.fillWidth: true
        placeholderText: qsTr("name")
        Accessible.name: qsTr("name")
    }
    ScrollView {
        Layout.fillWidth: true
        Layout.preferredHeight: Math.min(Math.max(baseField.implicitHeight, 4 * 22 + 24), 10 * 22 + 24)
        TextArea {
            id: baseField
            // Tab and Shift+Tab move on as in any form.
            Keys.onTabPressed: (event) => {
                baseField.nextItemInFocusChain(true).forceActiveFocus(Qt.TabFocusReason)
                event.accepted = true
            }
            Keys.onBacktabPressed: (event) => {
                baseField.nextItemInFocusChain(false).forceActiveFocus(Qt.BacktabFocusReason)
                event.accepted = true
            }
            placeholderText: qsTr("core identity — who they always are")
            placeholderTextColor: Theme.muted
            color: Theme.text
            wrapMode: TextEdit.Wrap
            textFormat: TextEdit.PlainText
            font.pixelSize: 15
            Accessible.name: qsTr("core identity")
            background: Rectangle {
                color: Theme.background
                radius: 10
                border.width: 1
                border.color: baseField.activeFocus ? Theme.accent : Theme.hairline
            }
        }
    }
}
