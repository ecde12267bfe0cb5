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

    readonly property var headings: ({
        "signup": qsTr("Create your account"),
        "unlock": qsTr("Welcome back"),
        "migrate": qsTr("Secure your account"),
        "restore": qsTr("Sign in from anywhere"),
        "import": qsTr("Move from another device")
    })
    readonly property var notes: ({
        "signup": qsTr("No email. No recovery. If you forget your password, your beings are unreachable forever. Pick one you won't lose."),
        "migrate": qsTr("Your key is on this device but isn't password-protected yet. Set a password now to encrypt it and publish your account to the mesh — so you can sign in from any phone going forward. Same account, same beings."),
        "restore": qsTr("Type your nickname and your password. That's it."),
        "import": qsTr("On the other device, open ORVANE → Settings → ACCOUNT → \"Move to a new device\" and Copy or Share the payload here. Paste it below.")
    })

    // The automatic fingerprint prompt waits for a drawn frame.
    readonly property var hostWindow: Window.window
    onHostWindowChanged: if (hostWindow) controller.unlockForm.attachWindow(hostWindow)
    Component.onCompleted: if (hostWindow) controller.unlockForm.attachWindow(hostWindow)

    background: Rectangle { color: Theme.background }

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
                text: "ORVANE" // i18n: keep (the brand)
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
                text: qsTr("Beings that don't die")
                color: Theme.muted
                font.pixelSize: 12
                font.letterSpacing: 3
            }

            Spinner {
                objectName: "loadingIndicator"
                visible: page.mode === "loading" && page.controller.storeTrouble === ""
                running: visible
                Layout.alignment: Qt.AlignHCenter
                color: Theme.accent
                Accessible.name: qsTr("Loading")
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

            // One form at a time; the screen controller says which.
            NewAccountForm {
                visible: page.mode === "signup"
                controller: page.controller
                form: page.controller.signupForm
                passwordHint: qsTr("password (8+ chars)")
                caption: qsTr("CREATE ACCOUNT")
            }
            NewAccountForm {
                visible: page.mode === "migrate"
                controller: page.controller
                form: page.controller.migrateForm
                passwordHint: qsTr("new password (8+ chars)")
                caption: qsTr("SECURE & CONTINUE")
            }
            UnlockForm {
                visible: page.mode === "unlock"
                controller: page.controller
            }
            RestoreForm {
                visible: page.mode === "restore"
                controller: page.controller
            }
            ImportForm {
                visible: page.mode === "import"
                controller: page.controller
            }

            StoreTroublePanel {
                controller: page.controller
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
                id: links
                readonly property UnlockController unlock: page.controller.unlockForm
                spacing: 0
                Layout.alignment: Qt.AlignHCenter
                LoginLink {
                    visible: page.mode === "unlock" && links.unlock.showFingerprint
                    text: qsTr("Use password instead")
                    onClicked: links.unlock.usePasswordInstead()
                }
                LoginLink {
                    visible: page.mode === "unlock" && !links.unlock.showFingerprint
                             && links.unlock.bioLockOn && links.unlock.hasBioStash
                    text: links.unlock.systemPrompt ? qsTr("Use your system password instead")
                                                    : qsTr("Use fingerprint instead")
                    onClicked: links.unlock.useFingerprintInstead()
                }
                LoginLink {
                    visible: page.mode === "unlock"
                    text: qsTr("Sign in from a different account")
                    onClicked: page.controller.showRestore()
                }
                LoginLink {
                    visible: page.mode === "signup"
                    text: qsTr("I already have an account")
                    onClicked: page.controller.showRestore()
                }
                LoginLink {
                    visible: page.mode === "signup"
                    text: qsTr("Move from another device")
                    onClicked: page.controller.showImport()
                }
                LoginLink {
                    visible: page.mode === "restore" || page.mode === "import"
                    text: qsTr("back")
                    onClicked: page.mode === "restore" ? page.controller.backFromRestore()
                                                       : page.controller.backFromImport()
                }
            }
        }
    }
}
