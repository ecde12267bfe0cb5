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
        if (!controller.waking) {
            scrollToEnd()
            inputStrip.takeFocus()
        }
    }
    // Back on top (a sheet or a page above it closed): the keyboard returns
    // to the input line.
    StackView.onActivated: if (!controller.waking) inputStrip.takeFocus()

    header: SessionHeader {
        id: header
        controller: page.controller
        onVoiceAsked: voice.open()
        onMenuAsked: page.openMenu()
        onAvatarShown: page.avatarShown = true
    }

    BeingMenu {
        id: menu
        controller: page.controller
    }

    // Someone the being is shared with: its files, to propose changes.
    PopupMenu {
        id: proposerMenu
        objectName: "proposerMenu"
        onTriggered: (value) => page.controller.open(value)
        MenuEntry { text: qsTr("Files & changes"); value: "assets"; iconName: "folder" }
    }

    // The menus of a message (the right button, the menu key on its text, a
    // picture's "more" button), one pair shared by every bubble: they act on the
    // message by its key, wherever its bubble has gone meanwhile.
    property var menuKey: 0
    function openMessageMenu(key, isImage, at, x, y) {
        page.menuKey = key
        if (isImage)
            pictureMenu.popup(at, x, y)
        else
            textMenu.popup(at, x, y)
    }
    PopupMenu {
        id: textMenu
        objectName: "textMenu"
        onTriggered: (value) => {
            if (value === "copyText")
                page.controller.copyText(page.menuKey)
        }
        MenuEntry { objectName: "copyText"; text: qsTr("Copy text"); value: "copyText"; iconName: "content_copy" }
    }
    PopupMenu {
        id: pictureMenu
        objectName: "pictureMenu"
        onTriggered: (value) => {
            if (value === "copyImage")
                page.controller.pictures.copyImage(page.menuKey)
            else if (value === "files")
                page.controller.pictures.addImageToFiles(page.menuKey)
            else if (value === "remove")
                page.controller.pictures.removeImage(page.menuKey)
        }
        MenuEntry { objectName: "copyImage"; text: qsTr("Copy image"); value: "copyImage"; iconName: "image" }
        MenuEntry { text: qsTr("Add to files"); value: "files"; iconName: "folder" }
        MenuEntry { text: qsTr("Remove from chat"); value: "remove"; iconName: "delete" }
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

        // Finding words in the conversation (Ctrl+F): the whole transcript
        // is searched by the controller, the list shows the current match.
        Rectangle {
            id: searchBar
            objectName: "searchBar"
            visible: false
            Accessible.role: Accessible.ToolBar
            Accessible.name: qsTr("Find in the conversation")
            Layout.fillWidth: true
            Layout.leftMargin: 14
            Layout.rightMargin: 14
            Layout.topMargin: 10
            implicitHeight: searchRow.implicitHeight + 8
            radius: 10
            color: Theme.surface
            border.width: 1
            border.color: Theme.hairline

            RowLayout {
                id: searchRow
                anchors.fill: parent
                anchors.leftMargin: 12
                anchors.rightMargin: 4
                spacing: 4
                Icon {
                    name: "search"
                    size: 18
                    color: Theme.muted
                }
                OrvaneTextField {
                    id: searchField
                    objectName: "searchField"
                    Layout.fillWidth: true
                    topPadding: 6
                    bottomPadding: 6
                    leftPadding: 10
                    font.pixelSize: 15
                    placeholderText: qsTr("Find in the conversation")
                    Accessible.name: qsTr("Find in the conversation")
                    background: Rectangle {
                        implicitHeight: 34
                        radius: 8
                        color: Theme.background
                        border.width: searchField.activeFocus ? 2 : 1
                        border.color: searchField.activeFocus ? Theme.accent : Theme.hairline
                    }
                    // Searched on every keystroke: one pass over the model's
                    // rows in C++, a few milliseconds at twenty thousand.
                    onTextChanged: if (searchBar.visible) page.controller.search.query = text
                    Keys.onPressed: (event) => {
                        if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
                            page.stepSearch(!(event.modifiers & Qt.ShiftModifier))
                            event.accepted = true
                        } else if (event.key === Qt.Key_Escape) {
                            page.closeSearch()
                            event.accepted = true
                        }
                    }
                }
                Label {
                    id: searchCount
                    objectName: "searchCount"
                    Layout.leftMargin: 6
                    Layout.rightMargin: 2
                    textFormat: Text.PlainText
                    color: page.controller.search.count > 0 || searchField.text === "" ? Theme.muted : Theme.danger
                    font.pixelSize: 13
                    text: page.controller.search.count > 0
                          ? qsTr("%1 of %2").arg(page.controller.search.position).arg(page.controller.search.count)
                          : searchField.text === "" ? "" : qsTr("No matches")
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
                // Up goes back in the conversation: the matches are counted
                // from the newest.
                IconButton {
                    objectName: "searchOlder"
                    iconName: "arrow_drop_up"
                    tint: Theme.text
                    iconSize: 22
                    implicitWidth: 36
                    implicitHeight: 36
                    enabled: page.controller.search.count > 0
                    tip: qsTr("Earlier match (Enter)")
                    onClicked: page.stepSearch(true)
                }
                IconButton {
                    objectName: "searchNewer"
                    iconName: "arrow_drop_down"
                    tint: Theme.text
                    iconSize: 22
                    implicitWidth: 36
                    implicitHeight: 36
                    enabled: page.controller.search.count > 0
                    tip: qsTr("Later match (Shift+Enter)")
                    onClicked: page.stepSearch(false)
                }
                IconButton {
                    objectName: "searchClose"
                    iconName: "close"
                    tint: Theme.muted
                    iconSize: 18
                    implicitWidth: 36
                    implicitHeight: 36
                    tip: qsTr("Close the search (Escape)")
                    onClicked: page.closeSearch()
                }
            }
        }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.margins: 14

            ListView {
                id: list
                objectName: "transcript"
                anchors.fill: parent
                clip: true
                opacity: page.shown ? 1 : 0
                model: page.controller.transcript
                reuseItems: true
                cacheBuffer: 600
                boundsBehavior: Flickable.StopAtBounds
                // The keys below scroll; the list has no current row to move.
                keyNavigationEnabled: false
                activeFocusOnTab: true
                Accessible.name: qsTr("Conversation")

                // On a desktop the bar is always there to grab, and its thumb
                // stays big enough to hit in a conversation of thousands of turns.
                ScrollBar.vertical: ScrollBar {
                    id: bar
                    objectName: "transcriptBar"
                    policy: page.desktop ? ScrollBar.AlwaysOn : ScrollBar.AsNeeded
                    minimumSize: list.height > 0 ? Math.min(1, 48 / list.height) : 0
                }

                // When the node handed back only its newest turns.
                header: Item {
                    width: list.width - page.barRoom
                    implicitHeight: leftOut.visible ? leftOut.implicitHeight + 12 : 0
                    Label {
                        id: leftOut
                        objectName: "olderTurnsNote"
                        width: parent.width
                        visible: page.controller.olderTurnsLeftOut
                        textFormat: Text.PlainText
                        horizontalAlignment: Text.AlignHCenter
                        elide: Text.ElideRight
                        color: Theme.muted
                        font.pixelSize: 12
                        text: qsTr("Earlier turns stay on the node; only the newest ones were sent.")
                    }
                }

                delegate: MessageBubble {
                    width: ListView.view.width - page.barRoom
                    controller: page.controller
                    menuHost: page
                    found: searchBar.visible && page.controller.search.currentRow === index
                    onMenuAsked: (key, isImage, at, x, y) => page.openMessageMenu(key, isImage, at, x, y)
                }

                Keys.onPressed: (event) => {
                    if (page.scrollKey(event.key, event.modifiers))
                        event.accepted = true
                }
            }

            // One notch of a mouse wheel moves three lines of text; a
            // touchpad moves by what it measured. Above the list, taking
            // only the wheel: presses still reach the bubbles.
            MouseArea {
                anchors.fill: list
                acceptedButtons: Qt.NoButton
                onWheel: (wheel) => {
                    const dy = wheel.pixelDelta.y !== 0 ? wheel.pixelDelta.y
                                                        : wheel.angleDelta.y / 120 * page.wheelStep
                    page.scrollBy(-dy)
                    wheel.accepted = true
                }
            }

            // The keyboard is on the conversation itself.
            Rectangle {
                anchors.fill: list
                anchors.margins: -4
                color: "transparent"
                radius: 8
                border.width: 2
                border.color: Theme.accent
                visible: list.activeFocus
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
            Accessible.name: qsTr("The being is answering")
        }

        SessionInput {
            id: inputStrip
            Layout.fillWidth: true
            controller: page.controller
            onSendAsked: page.sendTyped()
            onScrollAsked: (key) => page.scrollKey(key, Qt.NoModifier)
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
        Accessible.name: qsTr("Open the voice panel")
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
        title: qsTr("Voice")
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
        // Above the input line, which stays usable while a notice shows.
        anchors.bottomMargin: inputStrip.visible ? inputStrip.height : 0
    }

    // ---- the dialogs of the being menu ----

    ModelDialog { id: modelDialog; controller: page.controller.admin }
    IdentityDialog { id: identityDialog; controller: page.controller.admin }
    WipeDialog { id: clearDialog; controller: page.controller.admin }
    NudgeSheet { id: nudgeSheet; controller: page.controller.nudges }

    // ---- versions, locks, forks and visibility ----

    VersionsSheet {
        id: versionsSheet
        controller: page.controller.admin
        isOwner: page.controller.isOwner
        onLockAsked: (card) => lockDialog.ask(card)
        onLockInfoAsked: (card) => lockInfoDialog.ask(card)
        onForkAsked: (card) => forkDialog.ask(card.version)
    }
    LockDialog { id: lockDialog; controller: page.controller.admin }
    LockInfoDialog { id: lockInfoDialog; controller: page.controller.admin }
    ForkDialog { id: forkDialog; controller: page.controller.admin }
    CapsuleSheet {
        id: capsuleSheet
        controller: page.controller.admin
        onDateAsked: page.openCapsulePicker()
    }

    DatePicker {
        id: capsulePicker
        objectName: "capsulePicker"
        title: qsTr("Open this being to the public on…")
        onAccepted: (date) => page.controller.admin.openOn(date)
    }

    // The lock question for one card of the versions list.
    function askLock(index) { lockDialog.ask(page.controller.admin.versions.at(index)) }

    function openCapsulePicker() {
        capsulePicker.selectedDate = page.controller.admin.capsuleStart()
        capsulePicker.minimumDate = page.controller.admin.capsuleFirst()
        capsulePicker.maximumDate = page.controller.admin.capsuleLast()
        capsulePicker.open()
    }

    function openVoiceDrawer() { voice.open() }

    function openDialog(which) {
        if (which === "model") {
            modelDialog.ask()
        } else if (which === "edit") {
            identityDialog.ask()
        } else if (which === "clear") {
            clearDialog.ask()
        } else if (which === "versions") {
            if (!versionsSheet.opened)
                versionsSheet.open()
        } else if (which === "fork") {
            forkDialog.ask(null)
        } else if (which === "capsule") {
            capsuleSheet.ask()
        } else if (which === "nudge") {
            nudgeSheet.load()
            nudgeSheet.open()
        }
    }

    Connections {
        target: page.controller
        function onSnack(text, ms, error) { snackBar.show(text, ms > 0 ? ms : 4000) }
        function onScrollToEnd() { page.scrollToEnd() }
        // Awake: the keyboard goes to the input line.
        function onWakingChanged() { if (!page.controller.waking) inputStrip.takeFocus() }
        function onDialogRequested(which) { page.openDialog(which) }
    }
    Connections {
        target: page.controller.admin
        // Only the sheet, and only if it is still open.
        function onVersionsDone() { if (versionsSheet.opened) versionsSheet.close() }
    }

    // ---- the search bar ----

    Shortcut {
        sequences: [StandardKey.Find]
        enabled: page.visible && !page.controller.waking
        onActivated: page.openSearch()
    }
    Shortcut {
        sequences: [StandardKey.FindNext]
        enabled: searchBar.visible
        onActivated: page.stepSearch(true)
    }
    Shortcut {
        sequences: [StandardKey.FindPrevious]
        enabled: searchBar.visible
        onActivated: page.stepSearch(false)
    }
    // The current match in view, whatever moved it (a step, a new search,
    // the transcript changing).
    Connections {
        target: page.controller.search
        // After the bar's layout, once for a burst of keystrokes.
        function onMatchesChanged() { if (searchBar.visible) Qt.callLater(page.showMatch) }
    }

    function openSearch() {
        if (!searchBar.visible) {
            searchBar.visible = true
            // A query left from before is found again.
            page.controller.search.query = searchField.text
        }
        searchField.selectAll()
        searchField.forceActiveFocus()
    }
    function closeSearch() {
        searchBar.visible = false
        page.controller.search.clear()
        inputStrip.takeFocus()
    }
    // Enter: back in the conversation (an earlier match); Shift+Enter: on.
    function stepSearch(earlier) {
        if (earlier)
            page.controller.search.next()
        else
            page.controller.search.previous()
    }
    // As at the end: the rows drawn around a far match still take their
    // final heights (long texts, pictures), which moves it, so it is brought
    // to the centre again after them.
    function showMatch() {
        page.centreMatch()
        matchSettle150.restart()
        matchSettle450.restart()
    }
    function centreMatch() {
        const row = page.controller.search.currentRow
        if (row >= 0 && searchBar.visible)
            list.positionViewAtIndex(row, ListView.Center)
    }
    Timer { id: matchSettle150; interval: 150; onTriggered: page.centreMatch() }
    Timer { id: matchSettle450; interval: 450; onTriggered: page.centreMatch() }
    // Escape closes the search before the page.
    function interceptBack() {
        if (!searchBar.visible)
            return false
        page.closeSearch()
        return true
    }

    function openMenu() {
        if (!header.menuShown)
            return
        const shown = page.controller.isOwner ? menu : proposerMenu
        shown.popup(header.menuAnchor, 0, header.menuAnchor.height)
    }

    function sendTyped() {
        if (page.controller.send(inputStrip.text))
            inputStrip.clear()
    }

    readonly property bool desktop: Qt.platform.os !== "android" && Qt.platform.os !== "ios"
    // The always shown bar keeps the user's bubbles clear of it.
    readonly property real barRoom: desktop ? bar.width + 4 : 0
    // Three lines of the transcript's text.
    readonly property real wheelStep: 3 * Math.round(15 * 1.4)

    function scrollBy(dy) {
        const top = list.originY - list.topMargin
        const bottom = Math.max(top, list.originY + list.contentHeight + list.bottomMargin - list.height)
        list.contentY = Math.max(top, Math.min(bottom, list.contentY + dy))
    }

    // Home, End, Page Up and Page Down (and the arrows) on the conversation.
    function scrollKey(key, modifiers) {
        if (key === Qt.Key_Home) {
            list.positionViewAtBeginning()
        } else if (key === Qt.Key_End) {
            // As at a wake: the rows drawn at the end may still grow (their
            // pictures and long texts), so the jump is made again after them.
            page.scrollToEnd()
        } else if (key === Qt.Key_PageUp) {
            page.scrollBy(-Math.max(page.wheelStep, list.height - page.wheelStep))
        } else if (key === Qt.Key_PageDown) {
            page.scrollBy(Math.max(page.wheelStep, list.height - page.wheelStep))
        } else if (key === Qt.Key_Up) {
            page.scrollBy(-page.wheelStep)
        } else if (key === Qt.Key_Down) {
            page.scrollBy(page.wheelStep)
        } else {
            return false
        }
        return true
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
