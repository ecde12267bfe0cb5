import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Orvane.Ui
import Orvane.Screens

// The page of one being: the header with its face, name and actions, the
// transcript, the input line, and the voice drawer on the right edge.
Page {
    id: page
    objectName: "sessionPage"
    required property SessionController controller

    // The transcript stays transparent until it has been scrolled to its end
    // once, so the user never sees it jump from the top.
    property bool shown: false

    background: Rectangle { color: Theme.background }
    // Whether the being's picture loaded in the header; only then do the
    // message bubbles ask for it (from the cache), so a being without one
    // costs one request, not one per message.
    property bool avatarShown: false

    Component.onCompleted: {
        controller.start()
        // A transcript that was ready before the page came up.
        if (!controller.waking)
            scrollToEnd()
    }

    // The being's face: its avatar picture, or its initial while the picture
    // loads or when it has none.
    component BeingAvatar: Rectangle {
        id: face
        property real r: 15
        width: 2 * r
        height: 2 * r
        radius: r
        color: Theme.background
        border.color: Theme.hairline
        Accessible.ignored: true
        Text {
            textFormat: Text.PlainText
            anchors.centerIn: parent
            visible: faceImage.status !== Image.Ready
            text: page.controller.initial
            color: Theme.accent
            font.bold: true
            font.pixelSize: 0.9 * face.r
        }
        Image {
            id: faceImage
            anchors.fill: parent
            anchors.margins: face.r * 0.18
            source: page.controller.avatarUrl
            sourceSize.width: 2 * face.r * Screen.devicePixelRatio
            sourceSize.height: 2 * face.r * Screen.devicePixelRatio
            fillMode: Image.PreserveAspectCrop
            asynchronous: true
            cache: true
            visible: status === Image.Ready
            onStatusChanged: if (status === Image.Ready) page.avatarShown = true
        }
    }

    header: ToolBar {
        background: Rectangle {
            color: Theme.background
            Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 1; color: Theme.hairline }
        }
        RowLayout {
            anchors.fill: parent
            anchors.rightMargin: 4
            spacing: 0

            IconButton {
                iconName: "arrow_back"
                tip: "Back"
                onClicked: page.controller.back()
            }
            BeingAvatar { r: 15 }
            Label {
                objectName: "sessionTitle"
                Layout.leftMargin: 10
                Layout.fillWidth: true
                textFormat: Text.PlainText
                text: page.controller.title
                color: Theme.text
                font.pixelSize: 17
                font.bold: true
                elide: Text.ElideRight
            }
            IconButton {
                objectName: "voiceButton"
                iconName: "graphic_eq"
                tip: "Voice"
                enabled: !page.controller.waking
                onClicked: voice.open()
            }
            NudgeIcon {
                controller: page.controller
            }
            IconButton {
                objectName: "versionsButton"
                iconName: "history"
                tip: "Versions"
                enabled: !page.controller.waking
                onClicked: page.controller.open("versions")
            }
            IconButton {
                id: menuButton
                objectName: "menuButton"
                visible: page.controller.isOwner
                iconName: "more_vert"
                tip: "Being menu"
                badge: page.controller.pendingCount
                onClicked: page.openMenu()
            }
        }
    }

    PopupMenu {
        id: menu
        objectName: "beingMenu"
        onTriggered: (value) => page.controller.open(value)
        // What rewrites the being waits for the wake (an empty description
        // would be stored as the change) and for any other change to finish.
        MenuEntry { text: "Edit identity"; value: "edit"; iconName: "edit"; enabled: !page.controller.waking && !page.controller.changing }
        MenuEntry { text: "Model"; value: "model"; iconName: "psychology"; enabled: !page.controller.waking && !page.controller.changing }
        MenuEntry { text: "Files, assets & changes"; value: "assets"; iconName: "folder"; count: page.controller.pendingCount }
        MenuEntry { text: "Fork new being"; value: "fork"; iconName: "fork_right"; enabled: !page.controller.changing }
        MenuEntry { text: "Share access"; value: "share"; iconName: "share" }
        MenuEntry { text: "Time capsule…"; value: "capsule"; iconName: "hourglass_empty"; enabled: !page.controller.waking && !page.controller.changing }
        MenuEntry { text: "Clear conversation"; value: "clear"; iconName: "delete"; enabled: !page.controller.busy && !page.controller.changing }
    }

    // ---- loading: the spinner and what the wake is doing (or why it failed) ----
    ColumnLayout {
        anchors.centerIn: parent
        width: parent.width - 48
        spacing: 12
        visible: page.controller.waking
        Spinner {
            Layout.alignment: Qt.AlignHCenter
            visible: page.controller.wakeError === ""
            running: parent.visible && visible
            color: Theme.accent
        }
        Label {
            objectName: "loadingText"
            Layout.fillWidth: true
            textFormat: Text.PlainText
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            maximumLineCount: 12
            elide: Text.ElideRight
            color: Theme.muted
            text: page.controller.loadingText
        }
        PrimaryButton {
            objectName: "retryWake"
            Layout.alignment: Qt.AlignHCenter
            Layout.fillWidth: false
            Layout.preferredWidth: 200
            visible: page.controller.wakeError !== ""
            text: qsTr("Retry")
            Accessible.name: qsTr("Wake the being again")
            onClicked: page.controller.retryWake()
            onVisibleChanged: if (visible) forceActiveFocus()
        }
    }

    // ---- ready: transcript, the answering mark and the input line ----
    ColumnLayout {
        anchors.fill: parent
        spacing: 0
        visible: !page.controller.waking

        ListView {
            id: list
            objectName: "transcript"
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.margins: 14
            clip: true
            opacity: page.shown ? 1 : 0
            model: page.controller.transcript
            reuseItems: true
            cacheBuffer: 600
            boundsBehavior: Flickable.StopAtBounds
            Accessible.name: "Conversation"
            ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }

            delegate: MessageBubble {
                width: ListView.view.width
                controller: page.controller
                menuHost: page
            }
        }

        Label {
            objectName: "answering"
            visible: page.controller.busy
            Layout.leftMargin: 24
            textFormat: Text.PlainText
            text: "…"
            color: Theme.muted
            font.pixelSize: 20
            Accessible.name: "The being is answering"
        }

        Rectangle {
            Layout.fillWidth: true
            implicitHeight: inputRow.implicitHeight + 20
            color: Theme.surface
            Rectangle { width: parent.width; height: 1; color: Theme.hairline }

            RowLayout {
                id: inputRow
                anchors.fill: parent
                anchors.margins: 10
                spacing: 8

                Rectangle {
                    Layout.fillWidth: true
                    implicitHeight: Math.min(input.implicitHeight, input.fourLines) + 4
                    radius: 22
                    color: Theme.background

                    ScrollView {
                        anchors.fill: parent
                        anchors.leftMargin: 12
                        anchors.rightMargin: 12
                        TextArea {
                            id: input
                            objectName: "input"
                            readonly property real fourLines: 4 * font.pixelSize * 1.35 + topPadding + bottomPadding
                            placeholderText: "Say something…"
                            placeholderTextColor: Theme.muted
                            color: Theme.text
                            wrapMode: TextEdit.Wrap
                            textFormat: TextEdit.PlainText
                            font.pixelSize: 15
                            topPadding: 12
                            bottomPadding: 12
                            background: null
                            inputMethodHints: Qt.ImhNone
                            Accessible.name: "Message"
                            focus: true

                            // Enter sends; Shift+Enter breaks the line. An
                            // input method still composing a word keeps its Enter.
                            Keys.onPressed: (event) => {
                                if ((event.key === Qt.Key_Return || event.key === Qt.Key_Enter)
                                        && !input.inputMethodComposing
                                        && !(event.modifiers & (Qt.ShiftModifier | Qt.ControlModifier
                                                                | Qt.AltModifier | Qt.MetaModifier))) {
                                    event.accepted = true
                                    page.sendTyped()
                                }
                            }
                        }
                    }
                    // A tap anywhere on the field's area gives it the keyboard.
                    TapHandler { onTapped: input.forceActiveFocus() }
                }

                RoundButton {
                    objectName: "sendButton"
                    implicitWidth: 46
                    implicitHeight: 46
                    enabled: !page.controller.busy
                    Accessible.name: "Send"
                    ToolTip.text: "Send"
                    ToolTip.visible: hovered
                    ToolTip.delay: 400
                    onClicked: page.sendTyped()
                    background: Rectangle {
                        radius: width / 2
                        color: Theme.accent
                        opacity: parent.enabled ? 1 : 0.4
                    }
                    contentItem: Item {
                        Icon {
                            anchors.centerIn: parent
                            name: "arrow_upward"
                            color: Theme.onAccent
                            size: 24
                        }
                    }
                }
            }
        }
    }

    // The edge tab that pulls the voice panel in.
    Rectangle {
        objectName: "voiceTab"
        visible: !page.controller.waking
        // Rounded on the left only: the right corners run off the edge.
        anchors.right: parent.right
        anchors.rightMargin: -10
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 120
        width: 28
        height: 96
        radius: 10
        color: Theme.surface
        border.color: Theme.hairline
        Accessible.role: Accessible.Button
        Accessible.name: "Open the voice panel"
        Icon {
            x: 1
            anchors.verticalCenter: parent.verticalCenter
            name: "chevron_left"
            color: Theme.accent
            size: 18
        }
        TapHandler { onTapped: voice.open() }
    }

    DrawerHost {
        id: voice
        objectName: "voiceDrawer"
        title: "Voice"
        interactive: !page.controller.waking
        // The panel is as wide as the screen and lives only while the drawer is open.
        width: hostWidth
        onAboutToShow: page.controller.openVoice()
        onClosed: page.controller.closeVoice()
        Loader {
            anchors.fill: parent
            active: page.controller.voicePanel !== null
            sourceComponent: VoicePanelView {
                controller: page.controller.voicePanel
                onCloseRequested: voice.close()
            }
        }
    }

    SnackBar {
        id: snackBar
        objectName: "snackBar"
    }

    // ---- the dialogs of the being menu ----

    OrvaneDialog {
        id: modelDialog
        objectName: "modelDialog"
        title: "Model for this being"
        yesText: "Set"
        onAccepted: page.controller.setModel(modelBox.currentText)
        Text {
            Layout.fillWidth: true
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: Theme.muted
            font.pixelSize: 14
            text: "The model THIS being talks on. Falls back to your app-wide model if it can’t be served."
        }
        ComboBox {
            id: modelBox
            Layout.fillWidth: true
            model: page.controller.modelChoices
            Accessible.name: "Model"
            contentItem: Text {
                textFormat: Text.PlainText
                leftPadding: 12
                text: modelBox.displayText
                color: Theme.text
                font.pixelSize: 15
                verticalAlignment: Text.AlignVCenter
            }
            background: Rectangle {
                implicitHeight: 44
                color: Theme.background
                radius: 10
                border.width: 1
                border.color: modelBox.activeFocus ? Theme.accent : Theme.hairline
            }
        }
    }

    OrvaneDialog {
        id: identityDialog
        objectName: "identityDialog"
        title: "Edit identity"
        yesText: "Apply"
        // A blank name or identity is never stored.
        yesEnabled: page.controller.identityAcceptable(nameField.text, baseField.text)
        onAccepted: page.controller.editIdentity(nameField.text, baseField.text)
        OrvaneTextField {
            id: nameField
            Layout.fillWidth: true
            placeholderText: "name"
            Accessible.name: "name"
        }
        ScrollView {
            Layout.fillWidth: true
            Layout.preferredHeight: Math.min(Math.max(baseField.implicitHeight, 4 * 22 + 24), 10 * 22 + 24)
            TextArea {
                id: baseField
                placeholderText: "core identity — who they always are"
                placeholderTextColor: Theme.muted
                color: Theme.text
                wrapMode: TextEdit.Wrap
                textFormat: TextEdit.PlainText
                font.pixelSize: 15
                Accessible.name: "core identity"
                background: Rectangle {
                    color: Theme.background
                    radius: 10
                    border.width: 1
                    border.color: baseField.activeFocus ? Theme.accent : Theme.hairline
                }
            }
        }
    }

    OrvaneDialog {
        id: clearDialog
        objectName: "clearDialog"
        title: "Reset conversation?"
        yesText: "Reset"
        yesDanger: true
        yesEnabled: page.controller.wipeConfirmed(wipeField.text)
        onAccepted: page.controller.clearConversation()
        Text {
            Layout.fillWidth: true
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: Theme.muted
            font.pixelSize: 14
            text: "This permanently erases this being's saved conversation history.\nHer persona, checkpoints and locked versions are untouched.\n\nType WIPE to confirm."
        }
        OrvaneTextField {
            id: wipeField
            Layout.fillWidth: true
            placeholderText: "WIPE"
            Accessible.name: "Type WIPE to confirm"
            font.family: "monospace"
            font.letterSpacing: 4
            inputMethodHints: Qt.ImhUppercaseOnly
            onAccepted: if (page.controller.wipeConfirmed(text)) clearDialog.accept()
        }
        onOpened: wipeField.forceActiveFocus()
    }

    NudgeSheet {
        id: nudgeSheet
        controller: page.controller
    }

    // ---- versions, locks, forks and visibility ----

    VersionsSheet {
        id: versionsSheet
        controller: page.controller
        onLockAsked: (card) => { lockDialog.card = card; lockDialog.open() }
        onLockInfoAsked: (card) => { lockInfoDialog.card = card; lockInfoDialog.open() }
        onForkAsked: (card) => page.askFork(card.version)
    }

    component Muted: Text {
        Layout.fillWidth: true
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        color: Theme.muted
        font.pixelSize: 13
    }

    OrvaneDialog {
        id: lockDialog
        objectName: "lockDialog"
        property var card: ({ title: "", date: "", message: "", version: null })
        title: "Lock " + card.title
        yesText: "Lock forever"
        yesColor: Theme.violet
        onAccepted: page.controller.lockVersion(card.version)
        Text {
            textFormat: Text.PlainText
            text: "You are about to lock checkpoint " + lockDialog.card.title
            color: Theme.text
            font.pixelSize: 15
            font.weight: Font.DemiBold
            Layout.fillWidth: true
            wrapMode: Text.Wrap
        }
        Muted { visible: lockDialog.card.date.length > 0; text: lockDialog.card.date; font.pixelSize: 12 }
        Muted { visible: lockDialog.card.message.length > 0; text: "“" + lockDialog.card.message + "”"; font.italic: true; font.pixelSize: 12 }
        Muted { text: "Marks this checkpoint \"keep\" — it will not rotate out of your unlocked ring as you make more saves. You can release the keep any time from the Versions list (tap the LOCKED pill > Unlock)." }
    }

    OrvaneDialog {
        id: lockInfoDialog
        objectName: "lockInfoDialog"
        property var card: ({ title: "", date: "", message: "", version: null })
        title: "Locked checkpoint"
        yesText: "Unlock"
        yesEnabled: card.version !== null && card.version !== undefined && !page.controller.changing
        onAccepted: page.controller.unlockVersion(card.version)
        Text {
            textFormat: Text.PlainText
            text: "Checkpoint " + lockInfoDialog.card.title
            color: Theme.text
            font.pixelSize: 15
            font.weight: Font.DemiBold
        }
        Muted { visible: lockInfoDialog.card.date.length > 0; text: lockInfoDialog.card.date; font.pixelSize: 12 }
        Muted { visible: lockInfoDialog.card.message.length > 0; text: "“" + lockInfoDialog.card.message + "”"; font.italic: true; font.pixelSize: 12 }
        Muted { text: "This checkpoint is marked \"keep\" — it won't rotate out of your unlocked ring as you make more saves. You can release the keep whenever you want." }
        Muted { text: "When you unlock it, it goes back into the normal ring and is subject to FIFO eviction the same as any other checkpoint." }
    }

    OrvaneDialog {
        id: forkDialog
        objectName: "forkDialog"
        property var version: null
        title: version === null ? "Fork a new being" : "Fork from #" + version
        yesText: "Fork"
        onAccepted: page.controller.fork(forkField.text, version === null ? -1 : version)
        Muted { text: "A new being, descended from this one. Its own person from here."; font.pixelSize: 14 }
        OrvaneTextField {
            id: forkField
            Layout.fillWidth: true
            placeholderText: "new being id"
            Accessible.name: "new being id"
            onAccepted: forkDialog.accept()
        }
        onOpened: forkField.forceActiveFocus()
    }

    BottomSheet {
        id: capsuleSheet
        objectName: "capsuleSheet"
        title: "Visibility"
        // Read when the sheet opens; fixed while it is open.
        property bool wasPublic: false
        property string opening: ""

        component Choice: ItemDelegate {
            id: choice
            property string note
            property string iconName
            property color tint: Theme.accent
            Layout.fillWidth: true
            Accessible.name: text
            Accessible.description: note
            enabled: !page.controller.changing
            contentItem: RowLayout {
                spacing: 12
                Icon { visible: choice.iconName.length > 0; name: choice.iconName; color: choice.tint; size: 22 }
                ColumnLayout {
                    spacing: 2
                    Text { textFormat: Text.PlainText; text: choice.text; color: Theme.text; font.pixelSize: 15; font.weight: Font.DemiBold }
                    Text { Layout.fillWidth: true; textFormat: Text.PlainText; text: choice.note; color: Theme.muted; font.pixelSize: 12; wrapMode: Text.Wrap }
                }
            }
            background: Rectangle { color: choice.down ? Theme.hairline : "transparent"; radius: 8 }
        }

        ColumnLayout {
            width: parent.width
            spacing: 8
            RowLayout {
                spacing: 10
                Icon { name: capsuleSheet.wasPublic ? "public" : "lock"; color: capsuleSheet.wasPublic ? Theme.accent : Theme.muted; size: 22 }
                Text {
                    textFormat: Text.PlainText
                    text: capsuleSheet.wasPublic ? "This being is PUBLIC" : "This being is PRIVATE"
                    color: Theme.text
                    font.pixelSize: 17
                    font.weight: Font.DemiBold
                }
            }
            Muted {
                text: capsuleSheet.wasPublic
                      ? "Anyone can read it and fork their own copy. You stay the owner of THIS being; their forks are their own."
                      : "Only you (and people you grant) can reach it. Make it public to let anyone read + fork it."
            }
            Choice {
                visible: capsuleSheet.wasPublic
                text: "Make private"
                iconName: "lock"
                note: "New visitors can't fork it anymore. Existing forks stay — they're their own beings now (GitHub-style)."
                onClicked: { capsuleSheet.close(); page.controller.makePrivate() }
            }
            Choice {
                visible: !capsuleSheet.wasPublic
                text: "Make public now"
                iconName: "public"
                note: "Anyone can read + fork it starting immediately. You can flip back to private at any time."
                onClicked: { capsuleSheet.close(); page.controller.makePublic() }
            }
            Choice {
                visible: !capsuleSheet.wasPublic
                text: "Time capsule — open on a date"
                iconName: "schedule"
                tint: Theme.violet
                note: capsuleSheet.opening.length > 0 ? "Currently set to open " + capsuleSheet.opening
                                                      : "Pick a future date when this should auto-flip to public."
                onClicked: {
                    capsuleSheet.close()
                    page.openCapsulePicker()
                }
            }
            Choice {
                visible: !capsuleSheet.wasPublic && capsuleSheet.opening.length > 0
                text: "Clear scheduled opening"
                iconName: "close"
                onClicked: { capsuleSheet.close(); page.controller.clearCapsule() }
            }
            Item { Layout.preferredHeight: 12 }
        }
    }

    DatePicker {
        id: capsulePicker
        objectName: "capsulePicker"
        title: "Open this being to the public on…"
        onAccepted: (date) => page.controller.openOn(date)
    }

    // The lock question for one card of the versions list.
    function askLock(index) {
        lockDialog.card = page.controller.versions[index]
        lockDialog.open()
    }

    function openCapsulePicker() {
        capsulePicker.selectedDate = page.controller.capsuleStart()
        capsulePicker.minimumDate = page.controller.capsuleFirst()
        capsulePicker.maximumDate = page.controller.capsuleLast()
        capsulePicker.open()
    }

    function askFork(version) {
        forkDialog.version = (version === undefined) ? null : version
        forkField.text = ""
        forkDialog.open()
    }

    function openVoiceDrawer() { voice.open() }

    function openDialog(which) {
        if (which === "model") {
            modelBox.currentIndex = Math.max(0, page.controller.modelChoices.indexOf(page.controller.modelStart))
            modelDialog.open()
        } else if (which === "edit") {
            nameField.text = page.controller.identityName
            baseField.text = page.controller.identityBase
            identityDialog.open()
        } else if (which === "clear") {
            wipeField.text = ""
            clearDialog.open()
        } else if (which === "versions") {
            if (!versionsSheet.opened)
                versionsSheet.open()
        } else if (which === "fork") {
            page.askFork(null)
        } else if (which === "capsule") {
            capsuleSheet.wasPublic = page.controller.isPublic
            capsuleSheet.opening = page.controller.unsealDate
            capsuleSheet.open()
        } else if (which === "nudge") {
            nudgeSheet.load()
            nudgeSheet.open()
        }
    }

    Connections {
        target: page.controller
        function onSnack(text, ms, error) { snackBar.show(text, ms > 0 ? ms : 4000) }
        function onScrollToEnd() { page.scrollToEnd() }
        function onDialogRequested(which) { page.openDialog(which) }
        // Only the sheet, and only if it is still open.
        function onVersionsDone() { if (versionsSheet.opened) versionsSheet.close() }
    }

    function openMenu() {
        if (menuButton.visible)
            menu.popup(menuButton, 0, menuButton.height)
    }

    function sendTyped() {
        if (page.controller.send(input.text))
            input.clear()
    }

    // The end jumps again as pictures and long texts finish their layout:
    // once after the next frame, then 150 and 450 ms after the change.
    function scrollToEnd() {
        Qt.callLater(page.jumpToEnd)
        settle150.restart()
        settle450.restart()
    }
    function jumpToEnd() {
        const end = list.originY + list.contentHeight - list.height
        if (Math.abs(list.contentY - end) >= 4 || !list.atYEnd)
            list.positionViewAtEnd()
        page.shown = true
    }
    Timer { id: settle150; interval: 150; onTriggered: page.jumpToEnd() }
    Timer { id: settle450; interval: 450; onTriggered: page.jumpToEnd() }
}
