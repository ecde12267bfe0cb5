import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Orvane.Ui
import Orvane.Screens

// The first screen: title, tagline and the form that fits what the device
// holds. One column; each form shows its own subset of the shared fields, so
// text typed in one form is still there in the next.
Page {
    id: page
    objectName: "loginScreen"
    required property LoginController controller

    readonly property string mode: controller.modeName
    readonly property bool busy: controller.busy
    readonly property bool showsNickname: mode === "signup" || mode === "migrate" || mode === "restore"
    readonly property bool showsPassword: (mode === "unlock" && !controller.showFingerprint) || mode === "signup"
                                          || mode === "migrate" || mode === "restore"
    readonly property bool showsConfirm: mode === "signup" || mode === "migrate"
    readonly property bool passwordIsLast: mode === "unlock" || mode === "restore"

    readonly property var headings: ({
        "signup": "Create your account",
        "unlock": "Welcome back",
        "migrate": "Secure your account",
        "restore": "Sign in from anywhere",
        "import": "Move from another device"
    })
    readonly property var notes: ({
        "signup": "No email. No recovery. If you forget your password, your beings are unreachable forever. Pick one you won't lose.",
        "migrate": "Your key is on this device but isn't password-protected yet. Set a password now to encrypt it and publish your account to the mesh — so you can sign in from any phone going forward. Same account, same beings.",
        "restore": "Type your nickname and your password. That's it.",
        "import": "On the other device, open ORVANE → Settings → ACCOUNT → \"Move to a new device\" and Copy or Share the payload here. Paste it below."
    })
    readonly property var captions: ({
        "unlock": "ENTER",
        "signup": "CREATE ACCOUNT",
        "migrate": "SECURE & CONTINUE",
        "restore": "SIGN IN"
    })

    // The form's own action, as its primary button and its last field's
    // "go" key run it.
    function runForm() {
        if (busy)
            return
        switch (mode) {
        case "unlock": controller.unlock(); break
        case "signup": controller.signup(); break
        case "migrate": controller.migrate(); break
        case "restore": controller.restore(); break
        case "import": controller.importNow(); break
        }
    }

    // The automatic fingerprint prompt waits for a drawn frame.
    readonly property var hostWindow: Window.window
    onHostWindowChanged: if (hostWindow) controller.attachWindow(hostWindow)
    Component.onCompleted: if (hostWindow) controller.attachWindow(hostWindow)

    background: Rectangle { color: Theme.background }

    // A plain text button in muted; stays enabled while busy.
    component Link: Button {
        id: link
        flat: true
        Layout.alignment: Qt.AlignHCenter
        font.pixelSize: 14
        Accessible.name: text
        contentItem: Text {
            textFormat: Text.PlainText
            text: link.text
            font: link.font
            color: link.hovered ? Theme.text : Theme.muted
            horizontalAlignment: Text.AlignHCenter
        }
        background: Item {}
    }

    component SecretField: OrvaneTextField {
        echoMode: TextInput.Password
        passwordCharacter: "•"
        inputMethodHints: Qt.ImhSensitiveData | Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase
    }

    Flickable {
        id: scroller
        anchors.fill: parent
        contentWidth: width
        contentHeight: Math.max(height, column.implicitHeight + 2 * 28)
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }

        ColumnLayout {
            id: column
            x: 28
            width: scroller.width - 2 * 28
            y: Math.max(28, (scroller.height - implicitHeight) / 2)
            spacing: 12

            GradientTitle {
                objectName: "title"
                Layout.alignment: Qt.AlignHCenter
                text: "ORVANE"
                size: 46
                letterSpacing: 10
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
            Text {
                textFormat: Text.PlainText
                objectName: "tagline"
                Layout.alignment: Qt.AlignHCenter
                Layout.topMargin: -6
                Layout.bottomMargin: 20
                text: "Beings that don't die"
                color: Theme.muted
                font.pixelSize: 12
                font.letterSpacing: 3
            }

            Spinner {
                objectName: "loadingIndicator"
                visible: page.mode === "loading"
                running: visible
                Layout.alignment: Qt.AlignHCenter
                color: Theme.accent
                Accessible.name: "Loading"
            }

            Text {
                textFormat: Text.PlainText
                objectName: "heading"
                visible: text !== ""
                text: page.headings[page.mode] || ""
                color: Theme.text
                font.pixelSize: 18
                font.bold: true
                Layout.alignment: Qt.AlignHCenter
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
            Text {
                textFormat: Text.PlainText
                objectName: "note"
                visible: text !== ""
                text: page.notes[page.mode] || ""
                color: Theme.muted
                font.pixelSize: 13
                lineHeight: 1.25
                wrapMode: Text.WordWrap
                horizontalAlignment: Text.AlignHCenter
                Layout.fillWidth: true
                Layout.bottomMargin: 4
            }

            OrvaneTextField {
                id: nicknameField
                objectName: "nicknameField"
                visible: page.showsNickname
                placeholderText: page.mode === "restore" ? "nickname" : "handle (optional)"
                text: page.controller.nickname
                onTextEdited: page.controller.nickname = text
                inputMethodHints: Qt.ImhNoAutoUppercase | Qt.ImhNoPredictiveText
                EnterKey.type: Qt.EnterKeyNext
                onAccepted: passwordField.forceActiveFocus()
                Layout.fillWidth: true
            }
            SecretField {
                id: passwordField
                objectName: "passwordField"
                visible: page.showsPassword
                placeholderText: page.mode === "signup" ? "password (8+ chars)"
                               : page.mode === "migrate" ? "new password (8+ chars)" : "password"
                text: page.controller.password
                onTextEdited: page.controller.password = text
                EnterKey.type: page.passwordIsLast ? Qt.EnterKeyGo : Qt.EnterKeyNext
                onAccepted: page.passwordIsLast ? page.runForm() : confirmField.forceActiveFocus()
                Layout.fillWidth: true
            }
            SecretField {
                id: confirmField
                objectName: "confirmField"
                visible: page.showsConfirm
                placeholderText: "confirm password"
                text: page.controller.confirm
                onTextEdited: page.controller.confirm = text
                EnterKey.type: Qt.EnterKeyGo
                onAccepted: page.runForm()
                Layout.fillWidth: true
            }

            ScrollView {
                id: importScroll
                visible: page.mode === "import"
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
                    objectName: "importField"
                    placeholderText: "paste the ORVANE-EXPORT-v1: payload"
                    placeholderTextColor: Theme.muted
                    text: page.controller.importText
                    onTextChanged: if (text !== page.controller.importText) page.controller.importText = text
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

            // The fingerprint unlock, in the primary look with its icon.
            Button {
                id: fingerprintButton
                objectName: "fingerprintButton"
                visible: page.mode === "unlock" && page.controller.showFingerprint
                enabled: !page.busy
                text: "UNLOCK WITH FINGERPRINT"
                Layout.fillWidth: true
                padding: 16
                font.pixelSize: 15
                font.weight: Font.ExtraBold
                font.letterSpacing: 2
                Accessible.name: text
                onClicked: page.controller.bioUnlock()
                contentItem: Item {
                    implicitHeight: 20
                    implicitWidth: fpRow.implicitWidth
                    Row {
                        id: fpRow
                        anchors.centerIn: parent
                        spacing: 10
                        visible: !page.busy
                        Icon {
                            anchors.verticalCenter: parent.verticalCenter
                            name: "fingerprint"
                            size: 22
                            color: Theme.onAccent
                        }
                        Text {
                            textFormat: Text.PlainText
                            anchors.verticalCenter: parent.verticalCenter
                            text: fingerprintButton.text
                            font: fingerprintButton.font
                            color: Theme.onAccent
                        }
                    }
                    Spinner {
                        anchors.centerIn: parent
                        width: 20
                        height: 20
                        visible: page.busy
                        running: visible
                        color: Theme.onAccent
                    }
                }
                background: Rectangle {
                    radius: 10
                    color: Theme.accent
                    opacity: fingerprintButton.enabled || page.busy ? 1 : 0.5
                }
            }

            PrimaryButton {
                id: primaryButton
                objectName: "primaryButton"
                visible: text !== "" && !(page.mode === "unlock" && page.controller.showFingerprint)
                         && !page.controller.confirmReplace
                text: page.captions[page.mode] || ""
                busy: page.busy
                Layout.topMargin: 4
                onClicked: page.runForm()
            }

            // The question before a sign-in replaces an identity that only
            // this device holds: asked above its answers, so it is read first.
            ColumnLayout {
                visible: page.controller.confirmReplace
                Layout.fillWidth: true
                spacing: 4
                Text {
                    objectName: "replaceQuestion"
                    textFormat: Text.PlainText
                    text: page.controller.message
                    color: Theme.danger
                    font.pixelSize: 13
                    wrapMode: Text.WordWrap
                    horizontalAlignment: Text.AlignHCenter
                    Layout.fillWidth: true
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
                PrimaryButton {
                    objectName: "replaceAnywayButton"
                    text: "REPLACE IT"
                    busy: page.busy
                    Layout.fillWidth: true
                    Layout.topMargin: 4
                    onClicked: page.controller.replaceAnyway()
                }
                Link {
                    objectName: "keepIdentityButton"
                    text: "Keep this device's identity"
                    onClicked: page.controller.keepCurrentIdentity()
                }
            }

            RowLayout {
                visible: page.mode === "import"
                Layout.fillWidth: true
                spacing: 12
                Button {
                    id: pasteButton
                    objectName: "pasteButton"
                    text: "Paste from clipboard"
                    enabled: !page.busy
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    Layout.preferredWidth: 1
                    leftPadding: 8
                    rightPadding: 8
                    font.pixelSize: 13
                    font.weight: Font.Medium
                    Accessible.name: text
                    onClicked: page.controller.pasteImport()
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
                    text: "IMPORT"
                    busy: page.busy
                    Layout.preferredWidth: 1
                    padding: 14
                    onClicked: page.runForm()
                }
            }

            Text {
                textFormat: Text.PlainText
                objectName: "statusLine"
                // Always laid out (an empty line keeps its height), so the
                // form does not jump when a status comes or goes. The
                // replace question stands above its buttons instead.
                text: page.controller.confirmReplace ? "" : page.controller.message
                color: Theme.muted
                font.pixelSize: 12
                wrapMode: Text.WordWrap
                horizontalAlignment: Text.AlignHCenter
                Layout.fillWidth: true
                Layout.topMargin: 0
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }

            ColumnLayout {
                spacing: 0
                Layout.alignment: Qt.AlignHCenter
                Link {
                    visible: page.mode === "unlock" && page.controller.showFingerprint
                    text: "Use password instead"
                    onClicked: page.controller.usePasswordInstead()
                }
                Link {
                    visible: page.mode === "unlock" && !page.controller.showFingerprint
                             && page.controller.bioLockOn && page.controller.hasBioStash
                    text: "Use fingerprint instead"
                    onClicked: page.controller.useFingerprintInstead()
                }
                Link {
                    visible: page.mode === "unlock"
                    text: "Sign in from a different account"
                    onClicked: page.controller.showRestore()
                }
                Link {
                    visible: page.mode === "signup"
                    text: "I already have an account"
                    onClicked: page.controller.showRestore()
                }
                Link {
                    visible: page.mode === "signup"
                    text: "Move from another device"
                    onClicked: page.controller.showImport()
                }
                Link {
                    visible: page.mode === "restore" || page.mode === "import"
                    text: "back"
                    onClicked: page.mode === "restore" ? page.controller.backFromRestore()
                                                       : page.controller.backFromImport()
                }
            }
        }
    }
}
