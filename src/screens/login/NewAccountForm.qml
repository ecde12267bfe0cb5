import QtQuick
import QtQuick.Layouts
import Orvane.Ui
import Orvane.Screens

// Sign-up and the secure form: a nickname, the new password twice and the
// form's action. The fields are the screen's shared ones.
ColumnLayout {
    id: fields
    required property LoginController controller
    required property NewAccountController form
    required property string passwordHint
    required property string caption

    Layout.fillWidth: true
    spacing: 12

    // Shown, the form takes the keyboard in its first field.
    onVisibleChanged: if (visible) nicknameField.forceActiveFocus()
    Component.onCompleted: if (visible) nicknameField.forceActiveFocus()

    OrvaneTextField {
        id: nicknameField
        objectName: "nicknameField"
        placeholderText: qsTr("handle (optional)")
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
        placeholderText: fields.passwordHint
        text: fields.controller.password
        onTextEdited: fields.controller.password = text
        EnterKey.type: Qt.EnterKeyNext
        onAccepted: confirmField.forceActiveFocus()
        Layout.fillWidth: true
    }
    LoginSecretField {
        id: confirmField
        objectName: "confirmField"
        placeholderText: qsTr("confirm password")
        text: fields.controller.confirm
        onTextEdited: fields.controller.confirm = text
        EnterKey.type: Qt.EnterKeyGo
        onAccepted: fields.form.submit()
        Layout.fillWidth: true
    }
    PrimaryButton {
        objectName: "primaryButton"
        text: fields.caption
        busy: fields.controller.busy
        Layout.topMargin: 4
        onClicked: fields.form.submit()
    }
}
