import QtQuick
import QtQuick.Controls
import QtQuick.Dialogs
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
            IconButton { iconName: "arrow_back"; tip: "Back"; onClicked: page.controller.back() }
            Label {
                Layout.fillWidth: true
                Layout.leftMargin: 6
                textFormat: Text.PlainText
                text: "Settings"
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
        page.controller.clearDialogError()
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
        visible: page.controller.lockLoading
        running: visible
        Accessible.name: "Loading"
    }

    component Caption: FieldLabel {
        Layout.topMargin: 18
        Layout.bottomMargin: 6
    }

    component Tile: Rectangle {
        id: tile
        property string iconName
        property string title
        property string subtitle
        signal activated()
        Layout.fillWidth: true
        Layout.bottomMargin: 8
        implicitHeight: row.implicitHeight + 24
        radius: 12
        color: hover.hovered ? Qt.lighter(Theme.surface, 1.15) : Theme.surface
        border.width: 1
        border.color: tile.activeFocus ? Theme.accent : Theme.hairline
        activeFocusOnTab: true
        Accessible.role: Accessible.Button
        Accessible.name: title
        Accessible.description: subtitle
        Keys.onReturnPressed: tile.activated()
        Keys.onSpacePressed: tile.activated()
        HoverHandler { id: hover; cursorShape: Qt.PointingHandCursor }
        TapHandler { onTapped: tile.activated() }
        RowLayout {
            id: row
            anchors.fill: parent
            anchors.margins: 12
            spacing: 14
            Icon { name: tile.iconName; color: Theme.accent; size: 22 }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 2
                Text {
                    Layout.fillWidth: true
                    textFormat: Text.PlainText
                    text: tile.title
                    color: Theme.text
                    font.pixelSize: 15
                    wrapMode: Text.Wrap
                }
                Text {
                    Layout.fillWidth: true
                    visible: tile.subtitle !== ""
                    textFormat: Text.PlainText
                    text: tile.subtitle
                    color: Theme.muted
                    font.pixelSize: 12
                    wrapMode: Text.Wrap
                }
            }
        }
    }

    ScrollView {
        id: scroller
        anchors.fill: parent
        visible: !page.controller.lockLoading
        contentWidth: availableWidth

        ColumnLayout {
            x: 14
            width: scroller.availableWidth - 28
            spacing: 0

            Caption { text: "SECURITY" }
            Rectangle {
                objectName: "lockRow"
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
                        Icon { anchors.centerIn: parent; visible: !page.controller.lockBusy; name: "lock"; color: Theme.accent; size: 22 }
                        Spinner { anchors.centerIn: parent; width: 20; height: 20; visible: page.controller.lockBusy }
                    }
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 2
                        Text {
                            Layout.fillWidth: true
                            textFormat: Text.PlainText
                            text: "Require fingerprint / PIN to open"
                            color: page.controller.lockAvailable ? Theme.text : Theme.muted
                            font.pixelSize: 15
                            wrapMode: Text.Wrap
                        }
                        Text {
                            Layout.fillWidth: true
                            textFormat: Text.PlainText
                            text: page.controller.lockNote
                            color: Theme.muted
                            font.pixelSize: 12
                            wrapMode: Text.Wrap
                        }
                    }
                    Switch {
                        objectName: "lockSwitch"
                        checked: page.controller.lockOn
                        enabled: page.controller.lockAvailable && !page.controller.lockBusy
                        Accessible.name: "Require fingerprint / PIN to open"
                        onToggled: {
                            const wanted = checked
                            checked = Qt.binding(() => page.controller.lockOn)
                            page.controller.setLock(wanted)
                        }
                    }
                }
            }
            Tile {
                iconName: "password"
                title: "Change password"
                subtitle: "Re-encrypt your account bundle with a new password"
                onActivated: page.openDialog("password")
            }

            Caption { text: "BRAIN" }
            Tile {
                iconName: "psychology"
                title: "Brain settings"
                subtitle: "Node default, or your own OpenAI / Anthropic / Pollinations key"
                onActivated: page.controller.openBrain()
            }

            Caption { text: "ACCOUNT" }
            Tile {
                objectName: "nicknameTile"
                iconName: "badge"
                title: page.controller.nicknameTitle
                subtitle: page.controller.nicknameSubtitle
                onActivated: page.openDialog("nickname")
            }
            Tile {
                iconName: "key"
                title: "My ORVANE key"
                subtitle: "Show / copy / share your public key"
                onActivated: page.openDialog("key")
            }
            Tile {
                iconName: "backup"
                title: "Back up key"
                subtitle: "Export your seed (verify first)"
                onActivated: page.openDialog("backup")
            }
            Tile {
                iconName: "drive_file_move"
                title: "Move to a new device"
                subtitle: "Bundle your whole account — seed, nickname, brain, lock — into one payload you paste into ORVANE on the new device."
                onActivated: page.openDialog("move")
            }
            Tile {
                iconName: "search"
                title: "Open a being by ID"
                subtitle: "Reach a being by its handle"
                onActivated: page.openDialog("open")
            }

            Caption { text: "SURVIVAL" }
            Tile {
                iconName: "cloud_sync"
                title: "Be a peer"
                subtitle: "Hold encrypted shards when on WiFi — opportunistic, capped, polite"
                onActivated: page.controller.openPeer()
            }
            Tile {
                iconName: "public"
                title: "Show me on the network map"
                subtitle: "Off by default · pick a label, your pin shows up on " + page.controller.mapSite
                onActivated: page.openDialog("map")
            }
            Tile {
                objectName: "signOutTile"
                iconName: "logout"
                title: "Sign out"
                onActivated: page.controller.signOut()
            }

            Caption { text: "ABOUT" }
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
                    GradientTitle { text: "ORVANE"; size: 22; letterSpacing: 3 }
                    Text {
                        Layout.fillWidth: true
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        color: Theme.muted
                        font.pixelSize: 13
                        text: "A peer-to-peer home for AI selves — beings you wake on any node, save as versions, lock forever, and fork. Sealed to your key. Built to never die."
                    }
                    Text { textFormat: Text.PlainText; text: page.controller.versionLine; color: Theme.text; font.pixelSize: 12 }
                    Text { Layout.fillWidth: true; wrapMode: Text.Wrap; textFormat: Text.PlainText; text: page.controller.nodesLine; color: Theme.muted; font.pixelSize: 12 }
                    Text { textFormat: Text.PlainText; text: "Connected: " + page.controller.nodeLabel; color: Theme.muted; font.pixelSize: 12 }
                    Text {
                        Layout.fillWidth: true
                        wrapMode: Text.Wrap
                        textFormat: Text.PlainText
                        text: "Signed in as: " + page.controller.signInTag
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

    component Note: Text {
        Layout.fillWidth: true
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        color: Theme.muted
        font.pixelSize: 14
    }

    // A secondary action inside a dialog, in the accent.
    component DialogAction: Button {
        id: action
        flat: true
        Accessible.name: text
        contentItem: Text {
            textFormat: Text.PlainText
            text: action.text
            color: action.enabled ? Theme.accent : Theme.muted
            font.pixelSize: 14
            font.weight: Font.DemiBold
        }
        background: Rectangle {
            radius: 8
            color: action.hovered ? Qt.rgba(1, 1, 1, 0.06) : "transparent"
            border.width: action.activeFocus ? 1 : 0
            border.color: Theme.accent
        }
    }

    component ErrorLine: Text {
        Layout.fillWidth: true
        visible: text !== ""
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        color: Theme.danger
        font.pixelSize: 12
        text: page.controller.dialogError
    }

    component Secret: OrvaneTextField {
        Layout.fillWidth: true
        echoMode: TextInput.Password
        passwordCharacter: "•"
        Accessible.name: placeholderText
    }

    OrvaneDialog {
        id: passwordDialog
        objectName: "passwordDialog"
        title: "Change password"
        yesText: "Change"
        yesEnabled: !page.controller.busy
        onAboutToShow: { currentPw.text = ""; newPw.text = ""; confirmPw.text = "" }
        onOpened: currentPw.forceActiveFocus()
        // Closed by the controller once the bundle is sealed again.
        function acceptCheck() {
            page.controller.changePassword(currentPw.text, newPw.text, confirmPw.text)
            return false
        }
        Note { text: "Your seed bundle gets re-encrypted with the new password. Your beings are unaffected — vault keys come from the seed, not the password." }
        Secret { id: currentPw; placeholderText: "current password" }
        Secret { id: newPw; placeholderText: "new password (8+ chars)" }
        Secret { id: confirmPw; placeholderText: "confirm new password" }
        ErrorLine {}
    }

    OrvaneDialog {
        id: nicknameDialog
        objectName: "nicknameDialog"
        title: page.controller.nickname === "" ? "Pick a nickname" : "Change your nickname"
        yesText: "Save"
        property string error: ""
        onAboutToShow: { error = ""; nicknameField.text = page.controller.nickname }
        onOpened: nicknameField.forceActiveFocus()
        function acceptCheck() {
            error = page.controller.saveNickname(nicknameField.text)
            return error === ""
        }
        Note { text: "1–20 chars: letters, digits, _ or -." }
        OrvaneTextField {
            id: nicknameField
            Layout.fillWidth: true
            placeholderText: "nickname"
            Accessible.name: "nickname"
            maximumLength: 64
        }
        Text {
            Layout.fillWidth: true
            visible: text !== ""
            textFormat: Text.PlainText
            color: Theme.danger
            font.pixelSize: 12
            text: nicknameDialog.error
        }
    }

    OrvaneDialog {
        id: keyDialog
        objectName: "keyDialog"
        title: "Your ORVANE key"
        yesText: "Close"
        Note { text: "Give this to someone who wants to grant you access to a being." }
        TextEdit {
            Layout.fillWidth: true
            readOnly: true
            selectByMouse: true
            textFormat: TextEdit.PlainText
            wrapMode: TextEdit.WrapAnywhere
            text: page.controller.pubHex
            color: Theme.accent
            font.pixelSize: 12
            font.family: "monospace"
            Accessible.name: "Your public key"
        }
        RowLayout {
            Layout.fillWidth: true
            DialogAction { text: "Copy"; onClicked: page.controller.copyKey() }
            DialogAction { text: "Share"; onClicked: page.controller.shareKey() }
        }
    }

    // Backup and export confirm with the device's prompt, or with the
    // account password where the device has none.
    OrvaneDialog {
        id: backupDialog
        objectName: "backupDialog"
        title: "Back up your account"
        yesText: "Export"
        yesEnabled: !page.controller.busy
        onAboutToShow: backupPw.text = ""
        function acceptCheck() {
            page.controller.backup(backupPw.text)
            return false
        }
        Note { text: "Exports your encrypted account bundle. Useless to anyone who doesn't know your password — safe to save in cloud storage, email to yourself, or paper-print. You can also sign in on another phone with just your handle and password (no paste needed); this is a belt-and-suspenders extra." }
        Secret { id: backupPw; visible: !page.controller.lockAvailable; placeholderText: "your password, to confirm it’s you" }
        ErrorLine {}
    }

    OrvaneDialog {
        id: moveDialog
        objectName: "moveDialog"
        title: "Move account to a new device"
        yesText: "Export"
        yesEnabled: !page.controller.busy
        onAboutToShow: movePw.text = ""
        function acceptCheck() {
            page.controller.exportAll(movePw.text)
            return false
        }
        Note { text: "Bundles your entire local ORVANE state — seed, nickname, brain settings, lock state — into one transportable blob. Install ORVANE on the new device, tap \"Move from another device\" on the first-run screen, paste the blob. Save the blob somewhere only you can reach; anyone who has both it AND your password gets your account. Your brain API key travels inside it in readable form." }
        Secret { id: movePw; visible: !page.controller.lockAvailable; placeholderText: "your password, to confirm it’s you" }
        ErrorLine {}
    }

    OrvaneDialog {
        id: exportedDialog
        objectName: "exportedDialog"
        title: "Account export ready"
        yesText: "Done"
        width: Math.min((parent ? parent.width : 400) - 48, 600)
        onClosed: page.controller.forgetExport()
        Note { text: page.controller.exportSizeLine; font.pixelSize: 13 }
        Rectangle {
            Layout.fillWidth: true
            Layout.preferredHeight: Math.min(payloadText.implicitHeight + 16, 260)
            color: Theme.background
            radius: 8
            border.width: 1
            border.color: Theme.hairline
            clip: true
            Flickable {
                anchors.fill: parent
                anchors.margins: 8
                contentHeight: payloadText.implicitHeight
                TextEdit {
                    id: payloadText
                    width: parent.width
                    readOnly: true
                    selectByMouse: true
                    textFormat: TextEdit.PlainText
                    wrapMode: TextEdit.WrapAnywhere
                    text: page.controller.exportText
                    color: Theme.accent
                    font.pixelSize: 10
                    font.family: "monospace"
                    Accessible.name: "Account export"
                }
            }
        }
        RowLayout {
            Layout.fillWidth: true
            DialogAction { text: "Copy"; onClicked: page.controller.copyExport() }
            DialogAction { text: "Share"; onClicked: page.controller.shareExport() }
            DialogAction { text: "Save to file…"; onClicked: saveExport.open() }
        }
    }

    FileDialog {
        id: saveExport
        title: "Save the account export"
        fileMode: FileDialog.SaveFile
        defaultSuffix: "txt"
        nameFilters: ["Text files (*.txt)"]
        onAccepted: page.controller.saveExportTo(selectedFile)
    }

    OrvaneDialog {
        id: openDialogBox
        objectName: "openByIdDialog"
        title: "Open a being by ID"
        yesText: "Open"
        onAboutToShow: idField.text = ""
        onOpened: idField.forceActiveFocus()
        onAccepted: page.controller.openById(idField.text)
        OrvaneTextField {
            id: idField
            Layout.fillWidth: true
            placeholderText: "being id"
            Accessible.name: "being id"
            onAccepted: openDialogBox.accept()
        }
    }

    OrvaneDialog {
        id: mapDialog
        objectName: "mapDialog"
        title: "Show me on the network map"
        yesText: "Save"
        property string error: ""
        onAboutToShow: error = ""
        Connections {
            target: page.controller
            function onMapChanged() {
                pinSwitch.checked = page.controller.mapEnabled
                mapLabelField.text = page.controller.mapLabel
            }
        }
        function acceptCheck() {
            error = page.controller.saveMapOptIn(pinSwitch.checked, mapLabelField.text)
            return error === ""
        }
        Note { text: "Drops a pin on " + page.controller.mapSite + " near your city (rough lat/lon only — the node never stores your IP). Flip it off and the pin decays within ~5 minutes." }
        Switch {
            id: pinSwitch
            text: "Show my pin"
            Accessible.name: text
            contentItem: Text {
                leftPadding: pinSwitch.indicator.width + 8
                textFormat: Text.PlainText
                text: pinSwitch.text
                color: Theme.text
                font.pixelSize: 14
                verticalAlignment: Text.AlignVCenter
            }
        }
        OrvaneTextField {
            id: mapLabelField
            Layout.fillWidth: true
            enabled: pinSwitch.checked
            placeholderText: "map label (what hovering my pin shows)"
            Accessible.name: "map label"
        }
        Text {
            Layout.fillWidth: true
            visible: text !== ""
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: Theme.danger
            font.pixelSize: 12
            text: mapDialog.error
        }
    }
}
