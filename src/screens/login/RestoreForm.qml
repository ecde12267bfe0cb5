import QtQuick
import QtQuick.Layouts
import Orvane.Ui
import Orvane.Screens

// Sign in from the mesh: nickname and password (the screen's shared
// fields), and the question before an identity no node holds is replaced.
ColumnLayout {
    id: fields
    required property LoginController controller
    readonly property RestoreController form: controller.restoreForm

    Layout.fillWidth: true
    spacing: 12

    // Shown, the form takes the keyboard in its first field.
    onVisibleChanged: if (visible) nicknameField.forceActiveFocus()
    Component.onCompleted: if (visible) nicknameField.forceActiveFocus()

    OrvaneTextField {
        id: nicknameField
        objectName: "nicknameField"
        placeholderText: qsTr("nickname")
        text: fields.controller.nickname
        onTextEdited: fields.controller.nickname = text
        inputMethodHints: Qt.ImhNoAutoUppercase | Qt.ImhNoPredictiveText
        EnterKey.type: Qt.EnterKeyNext
        onAccepted: passwordField.forceActiveFocus()
        Layout.fillWidth: true
    }
    LoginSecretField {
        id: passwordField
        objectName: "passwordField"
        placeholderText: qsTr("password")
        text: fields.controller.password
        onTextEdited: fields.controller.password = text
        EnterKey.type: Qt.EnterKeyGo
        onAccepted: fields.form.submit()
        Layout.fillWidth: true
    }
    PrimaryButton {
        objectName: "primaryButton"
        visible: !fields.form.confirmReplace
        text: qsTr("SIGN IN")
        busy: fields.controller.busy
        Layout.topMargin: 4
        onClicked: fields.form.submit()
    }
    ReplaceQuestion {
        visible: fields.form.confirmReplace
        text: fields.controller.message
        busy: fields.controller.busy
        onReplace: fields.form.replaceAnyway()
        onKeep: fields.form.keepCurrentIdentity()
    }
}
