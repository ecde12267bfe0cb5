import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Orvane.Ui
import Orvane.Screens

// Welcome back: the password (the screen's shared field), or the fingerprint
// button where the app lock is on and its stash is there.
ColumnLayout {
    id: fields
    required property LoginController controller
    readonly property UnlockController form: controller.unlockForm
    readonly property bool busy: controller.busy

    Layout.fillWidth: true
    spacing: 12

    // Shown, the form takes the keyboard in the password field.
    onVisibleChanged: if (visible && passwordField.visible) passwordField.forceActiveFocus()
    Component.onCompleted: if (visible && passwordField.visible) passwordField.forceActiveFocus()

    LoginSecretField {
        id: passwordField
        objectName: "passwordField"
        visible: !fields.form.showFingerprint
        placeholderText: qsTr("password")
        text: fields.controller.password
        onTextEdited: fields.controller.password = text
        EnterKey.type: Qt.EnterKeyGo
        onAccepted: fields.form.submit()
        Layout.fillWidth: true
    }

    // The fingerprint unlock, in the primary look with its icon.
    Button {
        id: fingerprintButton
        objectName: "fingerprintButton"
        visible: fields.form.showFingerprint
        enabled: !fields.busy
        text: fields.form.systemPrompt ? qsTr("UNLOCK WITH SYSTEM PASSWORD") : qsTr("UNLOCK WITH FINGERPRINT")
        Layout.fillWidth: true
        padding: 16
        font.pixelSize: 15
        font.weight: Font.ExtraBold
        font.letterSpacing: 2
        Accessible.name: text
        onClicked: fields.form.bioUnlock()
        contentItem: Item {
            implicitHeight: Math.max(20, fpCaption.height)
            implicitWidth: fpRow.implicitWidth
            Row {
                id: fpRow
                anchors.centerIn: parent
                spacing: 10
                visible: !fields.busy
                Icon {
                    anchors.verticalCenter: parent.verticalCenter
                    name: fields.form.systemPrompt ? "password" : "fingerprint"
                    size: 22
                    color: Theme.onAccent
                }
                Text {
                    id: fpCaption
                    textFormat: Text.PlainText
                    anchors.verticalCenter: parent.verticalCenter
                    // A caption too long for the button wraps beside the icon.
                    width: Math.min(implicitWidth, fingerprintButton.availableWidth - 32)
                    wrapMode: Text.Wrap
                    horizontalAlignment: Text.AlignHCenter
                    text: fingerprintButton.text
                    font: fingerprintButton.font
                    color: Theme.onAccent
                }
            }
            Spinner {
                anchors.centerIn: parent
                width: 20
                height: 20
                visible: fields.busy
                running: visible
                color: Theme.onAccent
            }
        }
        background: Rectangle {
            radius: 10
            color: Theme.accent
            opacity: fingerprintButton.enabled || fields.busy ? 1 : 0.5
        }
    }

    PrimaryButton {
        objectName: "primaryButton"
        visible: !fields.form.showFingerprint
        text: qsTr("ENTER")
        busy: fields.busy
        Layout.topMargin: 4
        onClicked: fields.form.submit()
    }
}
