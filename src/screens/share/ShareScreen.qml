import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Orvane.Ui
import Orvane.Screens

// Sharing one being with another key: the key field, the end date, the
// auto-accept switch and SIGN & SHARE; under them who has access now, each
// with Copy key and Re-send (which asks first, naming the new end date).
Page {
    id: page
    objectName: "shareScreen"
    required property ShareController controller

    background: Rectangle { color: Theme.background }

    header: ToolBar {
        background: Rectangle { color: Theme.background }
        implicitHeight: 56
        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 4
            anchors.rightMargin: 4
            spacing: 0
            IconButton {
                iconName: "arrow_back"
                tip: qsTr("Back")
                onClicked: page.controller.back()
            }
            Text {
                textFormat: Text.PlainText
                text: page.controller.title
                color: Theme.text
                font.pixelSize: 20
                font.weight: Font.DemiBold
                elide: Text.ElideRight
                Layout.fillWidth: true
                Layout.leftMargin: 4
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
        }
    }

    Flickable {
        id: flick
        anchors.fill: parent
        contentWidth: width
        contentHeight: column.implicitHeight + 40
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        ScrollBar.vertical: ScrollBar {}

        ColumnLayout {
            id: column
            x: 20
            y: 20
            width: flick.width - 40
            spacing: 14

            Text {
                textFormat: Text.PlainText
                objectName: "explanation"
                Layout.fillWidth: true
                text: qsTr("Share this being to another ORVANE key — they can push changes upstream to it (you approve each merge, unless you enable auto-accept). You sign the grant on this device; the node only stores it.")
                color: Theme.muted
                font.pixelSize: 14
                wrapMode: Text.Wrap
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }

            FieldLabel {
                text: qsTr("THEIR ORVANE KEY")
                Layout.topMargin: 6
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }

            RowLayout {
                Layout.fillWidth: true
                spacing: 8

                ScrollView {
                    id: keyScroll
                    Layout.fillWidth: true
                    // Two to three visible lines, then it scrolls.
                    Layout.preferredHeight: Math.min(Math.max(keyField.lineCount, 2), 3) * keyMetrics.lineSpacing
                                            + keyField.topPadding + keyField.bottomPadding
                    FontMetrics {
                        id: keyMetrics
                        font: keyField.font
                    }
                    TextArea {
                        id: keyField
                        // Tab and Shift+Tab move on as in any form.
                        Keys.onTabPressed: (event) => {
                            keyField.nextItemInFocusChain(true).forceActiveFocus(Qt.TabFocusReason)
                            event.accepted = true
                        }
                        Keys.onBacktabPressed: (event) => {
                            keyField.nextItemInFocusChain(false).forceActiveFocus(Qt.BacktabFocusReason)
                            event.accepted = true
                        }
                        objectName: "keyField"
                        placeholderText: qsTr("paste their public key")
                        placeholderTextColor: Theme.muted
                        text: page.controller.keyText
                        onTextChanged: if (text !== page.controller.keyText) page.controller.keyText = text
                        textFormat: TextEdit.PlainText
                        color: Theme.text
                        selectionColor: Theme.accent
                        selectedTextColor: Theme.onAccent
                        font.family: "monospace"
                        font.pixelSize: 12
                        wrapMode: TextEdit.WrapAnywhere
                        inputMethodHints: Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase
                        padding: 12
                        Accessible.name: qsTr("Their ORVANE key")
                        Accessible.description: placeholderText
                        background: Rectangle {
                            radius: 10
                            color: Theme.surface
                            border.width: 1
                            border.color: keyField.activeFocus ? Theme.accent : Theme.hairline
                        }
                    }
                }

                AccentTextButton {
                    objectName: "pasteButton"
                    Layout.alignment: Qt.AlignTop
                    text: qsTr("Paste")
                    iconName: "content_paste"
                    Accessible.name: qsTr("Paste key from clipboard")
                    onClicked: page.controller.paste()
                }
            }

            RowLayout {
                Layout.fillWidth: true
                FieldLabel {
                    text: qsTr("ACCESS FOR")
                    Layout.fillWidth: true
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
                AccentTextButton {
                    objectName: "untilButton"
                    text: page.controller.untilLabel
                    iconName: "calendar_month"
                    Accessible.name: qsTr("Access ends: %1").arg(page.controller.untilDate)
                    onClicked: {
                        datePicker.minimumDate = page.controller.minimumDate
                        datePicker.maximumDate = page.controller.maximumDate
                        datePicker.selectedDate = page.controller.endDate
                        datePicker.open()
                    }
                }
            }

            RowLayout {
                Layout.fillWidth: true
                spacing: 12
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 2
                    Text {
                        textFormat: Text.PlainText
                        Layout.fillWidth: true
                        text: qsTr("Auto-accept their pushes")
                        color: Theme.text
                        font.pixelSize: 15
                        wrapMode: Text.Wrap
                    }
                    Text {
                        textFormat: Text.PlainText
                        Layout.fillWidth: true
                        text: qsTr("Their changes merge on their own. Off = each push waits for your tap.")
                        color: Theme.muted
                        font.pixelSize: 12
                        wrapMode: Text.Wrap
                    }
                }
                OrvaneSwitch {
                    objectName: "autoAcceptSwitch"
                    checked: page.controller.autoAccept
                    Accessible.name: qsTr("Auto-accept their pushes")
                    onToggled: {
                        page.controller.autoAccept = checked
                        checked = Qt.binding(function() { return page.controller.autoAccept })
                    }
                }
            }

            PrimaryButton {
                objectName: "shareButton"
                Layout.topMargin: 6
                text: qsTr("SIGN & SHARE")
                busy: page.controller.sharing
                Accessible.name: qsTr("Sign and share")
                onClicked: page.controller.share()
            }

            FieldLabel {
                text: qsTr("CURRENT ACCESS")
                Layout.topMargin: 18
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }

            Spinner {
                objectName: "grantsLoading"
                visible: page.controller.loading
                Layout.alignment: Qt.AlignHCenter
                implicitWidth: 28
                implicitHeight: 28
                Accessible.name: qsTr("Loading who has access")
            }

            Text {
                textFormat: Text.PlainText
                objectName: "noGrants"
                visible: !page.controller.loading && page.controller.grants.count === 0
                Layout.fillWidth: true
                text: qsTr("No one else has access.")
                color: Theme.muted
                font.pixelSize: 14
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }

            Repeater {
                model: page.controller.loading ? null : page.controller.grants
                delegate: GrantRowView {
                    Layout.fillWidth: true
                    controller: page.controller
                }
            }
        }
    }

    DatePicker {
        id: datePicker
        objectName: "datePicker"
        title: qsTr("Access ends on…")
        onAccepted: date => page.controller.pickDate(date)
    }

    // The question follows the controller: it opens when a re-send waits for
    // an answer and closes when the question is dropped (the date changed).
    Connections {
        target: page.controller
        function onResendPromptChanged() {
            if (page.controller.resendPrompt.length > 0)
                resendDialog.open()
            else
                resendDialog.close()
        }
    }

    Dialog {
        id: resendDialog
        objectName: "resendDialog"
        anchors.centerIn: parent
        width: Math.min(page.width - 48, 380)
        modal: true
        title: qsTr("Re-send access")
        closePolicy: Popup.CloseOnEscape
        // The question lines up with the title.
        leftPadding: 24
        rightPadding: 24
        onRejected: page.controller.cancelResend()
        onAccepted: page.controller.confirmResend()

        background: Rectangle {
            color: Theme.surface
            radius: 16
            border.width: 1
            border.color: Theme.hairline
        }
        header: Text {
            textFormat: Text.PlainText
            text: resendDialog.title
            Accessible.role: Accessible.Heading
            Accessible.name: text
            color: Theme.text
            font.pixelSize: 18
            font.weight: Font.DemiBold
            leftPadding: 24
            rightPadding: 24
            topPadding: 22
        }

        Text {
            textFormat: Text.PlainText
            width: resendDialog.availableWidth
            text: page.controller.resendPrompt
            color: Theme.muted
            font.pixelSize: 14
            wrapMode: Text.Wrap
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }

        footer: DialogButtonBox {
            background: Item {}
            alignment: Qt.AlignRight
            Button {
                id: resendNo
                text: qsTr("Cancel")
                flat: true
                Accessible.name: text
                DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
                contentItem: Text { textFormat: Text.PlainText; text: resendNo.text; color: Theme.muted; font.pixelSize: 14; font.weight: Font.Medium }
                background: Item {}
            }
            Button {
                id: resendYes
                objectName: "confirmResend"
                text: qsTr("Sign & re-send")
                flat: true
                Accessible.name: text
                DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
                contentItem: Text { textFormat: Text.PlainText; text: resendYes.text; color: Theme.accent; font.pixelSize: 14; font.weight: Font.Bold }
                background: Item {}
            }
        }
    }
}
