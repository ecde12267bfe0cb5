import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Orvane.Ui
import Orvane.Screens

// The account and device settings: sections of tiles, each opening a dialog
// or a screen, and the About panel.
Page {
    id: page
    objectName: "settingsPage"
    required property SettingsController controller

    background: Rectangle { color: Theme.background }
    Keys.onEscapePressed: page.controller.back()

    header: ToolBar {
        background: Rectangle {
            color: Theme.background
            Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 1; color: Theme.hairline }
        }
        RowLayout {
            anchors.fill: parent
            spacing: 0
            IconButton { iconName: "arrow_back"; tip: qsTr("Back"); onClicked: page.controller.back() }
            Label {
                Layout.fillWidth: true
                Layout.leftMargin: 6
                textFormat: Text.PlainText
                text: qsTr("Settings")
                color: Theme.text
                font.pixelSize: 17
                font.bold: true
            }
        }
    }

    // Opens one dialog by name (the screenshot samples use it too).
    function openDialog(name) {
        const dialogs = { password: passwordDialog, nickname: nicknameDialog, key: keyDialog, backup: backupDialog,
                          move: moveDialog, open: openDialogBox, map: mapDialog, exported: exportedDialog }
        if (!dialogs[name])
            return
        page.controller.secrets.clearDialogError()
        if (name === "map")
            page.controller.loadMapOptIn()
        dialogs[name].open()
    }

    Connections {
        target: page.controller
        function onDialogDone(name) {
            if (name === "password") passwordDialog.close()
            else if (name === "backup") backupDialog.close()
            else if (name === "export") { moveDialog.close(); exportedDialog.open() }
        }
    }

    BusyIndicator {
        anchors.centerIn: parent
        visible: page.controller.appLock.lockLoading
        running: visible
        Accessible.name: qsTr("Loading")
    }

    ScrollView {
        id: scroller
        anchors.fill: parent
        visible: !page.controller.appLock.lockLoading
        contentWidth: availableWidth

        ColumnLayout {
            x: 14
            width: scroller.availableWidth - 28
            spacing: 0

            SettingsCaption { text: qsTr("SECURITY") }
            AppLockRow { controller: page.controller.appLock }
            SettingsTile {
                iconName: "password"
                title: qsTr("Change password")
                subtitle: qsTr("Re-encrypt your account bundle with a new password")
                onActivated: page.openDialog("password")
            }

            SettingsCaption { text: qsTr("BRAIN") }
            SettingsTile {
                iconName: "psychology"
                title: qsTr("Brain settings")
                subtitle: qsTr("Node default, or your own OpenAI / Anthropic / Pollinations key")
                onActivated: page.controller.openBrain()
            }

            SettingsCaption { text: qsTr("ACCOUNT") }
            SettingsTile {
                objectName: "nicknameTile"
                iconName: "badge"
                title: page.controller.nicknameTitle
                subtitle: page.controller.nicknameSubtitle
                onActivated: page.openDialog("nickname")
            }
            SettingsTile {
                iconName: "key"
                title: qsTr("My ORVANE key")
                subtitle: qsTr("Show / copy / share your public key")
                onActivated: page.openDialog("key")
            }
            SettingsTile {
                iconName: "backup"
                title: qsTr("Back up key")
                subtitle: qsTr("Export your seed (verify first)")
                onActivated: page.openDialog("backup")
            }
            SettingsTile {
                iconName: "drive_file_move"
                title: qsTr("Move to a new device")
                subtitle: qsTr("Bundle your whole account — seed, nickname, brain, lock — into one payload you paste into ORVANE on the new device.")
                onActivated: page.openDialog("move")
            }
            SettingsTile {
                iconName: "search"
                title: qsTr("Open a being by ID")
                subtitle: qsTr("Reach a being by its handle")
                onActivated: page.openDialog("open")
            }

            SettingsCaption { text: qsTr("SURVIVAL") }
            SettingsTile {
                iconName: "cloud_sync"
                title: qsTr("Be a peer")
                subtitle: qsTr("Hold encrypted shards when on WiFi — opportunistic, capped, polite")
                onActivated: page.controller.openPeer()
            }
            SettingsTile {
                iconName: "public"
                title: qsTr("Show me on the network map")
                subtitle: qsTr("Off by default · pick a label, your pin shows up on %1").arg(page.controller.mapSite)
                onActivated: page.openDialog("map")
            }
            SettingsTile {
                objectName: "signOutTile"
                iconName: "logout"
                title: qsTr("Sign out")
                onActivated: page.controller.signOut()
            }

            SettingsCaption { text: qsTr("ABOUT") }
            Rectangle {
                Layout.fillWidth: true
                implicitHeight: about.implicitHeight + 32
                radius: 12
                color: Theme.surface
                border.width: 1
                border.color: Theme.hairline
                ColumnLayout {
                    id: about
                    anchors.fill: parent
                    anchors.margins: 16
                    spacing: 8
                    GradientTitle { text: "ORVANE"; size: 22; letterSpacing: 3 } // i18n: keep (the brand)
                    Text {
                        Layout.fillWidth: true
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        color: Theme.muted
                        font.pixelSize: 13
                        text: qsTr("A peer-to-peer home for AI selves — beings you wake on any node, save as versions, lock forever, and fork. Sealed to your key. Built to never die.")
                    }
                    Text { textFormat: Text.PlainText; text: page.controller.versionLine; color: Theme.text; font.pixelSize: 12 }
                    Text { Layout.fillWidth: true; wrapMode: Text.Wrap; textFormat: Text.PlainText; text: page.controller.nodesLine; color: Theme.muted; font.pixelSize: 12 }
                    Text { textFormat: Text.PlainText; text: qsTr("Connected: %1").arg(page.controller.nodeLabel); color: Theme.muted; font.pixelSize: 12 }
                    Text {
                        Layout.fillWidth: true
                        wrapMode: Text.Wrap
                        textFormat: Text.PlainText
                        text: qsTr("Signed in as: %1").arg(page.controller.signInTag)
                        color: Theme.accent
                        font.pixelSize: 12
                        font.weight: Font.DemiBold
                    }
                }
            }
            Item { Layout.preferredHeight: 28 }
        }
    }

    // ---- dialogs ----

    ChangePasswordDialog { id: passwordDialog; controller: page.controller.secrets }
    NicknameDialog { id: nicknameDialog; controller: page.controller }
    PublicKeyDialog { id: keyDialog; controller: page.controller }
    ConfirmExportDialog {
        id: backupDialog
        objectName: "backupDialog"
        controller: page.controller.secrets
        hasPrompt: page.controller.appLock.lockAvailable
        title: qsTr("Back up your account")
        note: qsTr("Exports your encrypted account bundle. Useless to anyone who doesn't know your password — safe to save in cloud storage, email to yourself, or paper-print. You can also sign in on another phone with just your handle and password (no paste needed); this is a belt-and-suspenders extra.")
        onRun: password => page.controller.secrets.backup(password)
        // Besides the clipboard: a file of the user's choosing.
        otherText: qsTr("Save to file…")
        property string pendingPassword: ""
        onRunOther: password => { pendingPassword = password; saveBackup.open() }
    }
    ConfirmExportDialog {
        id: moveDialog
        objectName: "moveDialog"
        controller: page.controller.secrets
        hasPrompt: page.controller.appLock.lockAvailable
        title: qsTr("Move account to a new device")
        note: qsTr("Bundles your entire local ORVANE state — seed, nickname, brain settings, lock state — into one transportable blob. Install ORVANE on the new device, tap \"Move from another device\" on the first-run screen, paste the blob. Save the blob somewhere only you can reach; anyone who has both it AND your password gets your account. Your brain API key travels inside it in readable form.")
        onRun: password => page.controller.secrets.exportAll(password)
    }
    ExportReadyDialog {
        id: exportedDialog
        controller: page.controller.secrets
        onSaveAsked: saveExport.open()
    }

    FileChooser {
        id: saveExport
        objectName: "saveExport"
        title: qsTr("Save the account export")
        saving: true
        defaultSuffix: "txt"
        nameFilters: [qsTr("Text files (*.txt)")]
        onAccepted: page.controller.secrets.saveExportTo(selectedFile)
    }

    FileChooser {
        id: saveBackup
        objectName: "saveBackup"
        title: qsTr("Save the encrypted backup")
        saving: true
        defaultSuffix: "txt"
        nameFilters: [qsTr("Text files (*.txt)")]
        onAccepted: {
            page.controller.secrets.backupToFile(backupDialog.pendingPassword, selectedFile)
            backupDialog.pendingPassword = ""
        }
        onRejected: backupDialog.pendingPassword = ""
    }

    OpenByIdDialog { id: openDialogBox; controller: page.controller }
    MapPinDialog { id: mapDialog; controller: page.controller }
}
