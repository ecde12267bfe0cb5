import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Orvane.Ui
import Orvane.Screens

// Move from another device: the pasted export payload (the screen's shared
// import field), the question before another account is replaced, and the
// paste and import buttons.
ColumnLayout {
    id: fields
    required property LoginController controller
    readonly property ImportController form: controller.importForm
    readonly property bool busy: controller.busy

    Layout.fillWidth: true
    spacing: 12

    // Shown, the form takes the keyboard in the payload field.
    onVisibleChanged: if (visible) importField.forceActiveFocus()
    Component.onCompleted: if (visible) importField.forceActiveFocus()

    ScrollView {
        Layout.fillWidth: true
        // Three to six visible lines, then it scrolls.
        Layout.preferredHeight: Math.min(Math.max(importField.lineCount, 3), 6) * importMetrics.lineSpacing
                                + importField.topPadding + importField.bottomPadding
        FontMetrics {
            id: importMetrics
            font: importField.font
        }
        TextArea {
            id: importField
            // Tab and Shift+Tab move on as in any form.
            Keys.onTabPressed: (event) => {
                importField.nextItemInFocusChain(true).forceActiveFocus(Qt.TabFocusReason)
                event.accepted = true
            }
            Keys.onBacktabPressed: (event) => {
                importField.nextItemInFocusChain(false).forceActiveFocus(Qt.BacktabFocusReason)
                event.accepted = true
            }
            objectName: "importField"
            placeholderText: qsTr("paste the ORVANE-EXPORT-v1: payload")
            placeholderTextColor: Theme.muted
            text: fields.controller.importText
            onTextChanged: if (text !== fields.controller.importText) fields.controller.importText = text
            color: Theme.text
            selectionColor: Theme.accent
            selectedTextColor: Theme.onAccent
            font.family: "monospace"
            font.pixelSize: 11
            wrapMode: TextEdit.WrapAnywhere
            inputMethodHints: Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase
            padding: 12
            Accessible.name: placeholderText
            background: Rectangle {
                radius: 10
                color: Theme.surface
                border.width: 1
                border.color: importField.activeFocus ? Theme.accent : Theme.hairline
            }
        }
    }

    // Asked only where the brain key is sealed under the account (no
    // keyring on this computer): the message line says why.
    LoginSecretField {
        id: importPassword
        objectName: "importPasswordField"
        visible: fields.form.needsPassword
        Layout.fillWidth: true
        placeholderText: qsTr("password of the account you are moving")
        Accessible.name: placeholderText
        text: fields.controller.password
        onTextEdited: fields.controller.password = text
        EnterKey.type: Qt.EnterKeyGo
        onAccepted: fields.form.submit()
        onVisibleChanged: if (visible) forceActiveFocus()
    }

    ReplaceQuestion {
        visible: fields.form.confirmReplace
        text: fields.controller.message
        busy: fields.busy
        onReplace: fields.form.replaceAnyway()
        onKeep: fields.form.keepCurrentIdentity()
    }

    RowLayout {
        Layout.fillWidth: true
        spacing: 12
        Button {
            id: pasteButton
            objectName: "pasteButton"
            text: qsTr("Paste from clipboard")
            enabled: !fields.busy
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.preferredWidth: 1
            leftPadding: 8
            rightPadding: 8
            font.pixelSize: 13
            font.weight: Font.Medium
            Accessible.name: text
            onClicked: fields.form.paste()
            contentItem: Item {
                implicitHeight: 20
                Row {
                    anchors.centerIn: parent
                    spacing: 6
                    Icon {
                        anchors.verticalCenter: parent.verticalCenter
                        name: "content_paste"
                        size: 18
                        color: Theme.accent
                    }
                    Text {
                        textFormat: Text.PlainText
                        anchors.verticalCenter: parent.verticalCenter
                        text: pasteButton.text
                        font: pasteButton.font
                        color: Theme.accent
                        elide: Text.ElideRight
                        width: Math.min(implicitWidth, pasteButton.availableWidth - 24)
                    }
                }
            }
            background: Rectangle {
                radius: 10
                color: "transparent"
                border.width: 1
                border.color: Theme.accent
                opacity: pasteButton.enabled ? 1 : 0.5
            }
        }
        PrimaryButton {
            objectName: "importButton"
            text: qsTr("IMPORT")
            busy: fields.busy
            Layout.preferredWidth: 1
            padding: 14
            onClicked: fields.form.submit()
        }
    }
}
