import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Orvane.Ui
import Orvane.Screens

// The signed-in home: the app bar with the sign-in tag and the ways out, and
// the list of the user's beings on the connected node.
Page {
    id: page

    // The node names a card's role in its own words; the known ones are
    // shown in the reader's language.
    function roleName(role) {
        if (role === "owner")
            return qsTr("owner", "role: the being is the user's own")
        if (role === "editor")
            return qsTr("editor", "role: the user may propose changes")
        return role
    }
    required property HubController controller

    background: Rectangle { color: Theme.background }

    Component.onCompleted: controller.start()

    // Escape (the window's "back") would close the hub, which signs the user
    // out: ask first. The window calls this before it goes back.
    function interceptBack() {
        signOutDialog.open()
        return true
    }

    OrvaneDialog {
        id: signOutDialog
        objectName: "signOutDialog"
        title: qsTr("Sign out?")
        yesText: qsTr("Sign out")
        yesDanger: true
        onAccepted: page.controller.signOut()
        // Each time afresh: Enter answers the question, even when Cancel
        // had the keyboard the last time it was open.
        onOpened: signOutDialog.contentItem.forceActiveFocus()
        Label {
            Layout.fillWidth: true
            textFormat: Text.PlainText
            wrapMode: Text.WordWrap
            color: Theme.muted
            text: qsTr("You will need your password to sign in again.")
        }
    }

    // F5 and Ctrl+R list again, only while the hub is the page in front,
    // including while it slides back in: a key pressed during the slide
    // counts.
    Shortcut {
        sequences: ["F5", "Ctrl+R"]
        enabled: (page.StackView.status === StackView.Active || page.StackView.status === StackView.Activating)
                 && !page.controller.busy
        onActivated: page.controller.refresh()
    }

    header: ToolBar {
        background: Rectangle {
            color: Theme.background
            Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 1; color: Theme.hairline }
        }
        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 16
            anchors.rightMargin: 4
            spacing: 0

            // The title over the node this list comes from, named where it
            // is seen at once.
            ColumnLayout {
                Layout.fillWidth: true
                Layout.topMargin: 4
                Layout.bottomMargin: 4
                spacing: 0
                GradientTitle {
                    text: "ORVANE" // i18n: keep (the brand)
                    size: 22
                    letterSpacing: 4
                    Accessible.name: text
                }
                Label {
                    objectName: "serverName"
                    Layout.fillWidth: true
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    color: Theme.muted
                    font.pixelSize: 11
                    text: page.controller.serverLabel.length === 0 ? ""
                          : page.controller.automatic ? qsTr("on %1 · auto").arg(page.controller.serverLabel)
                                                      : qsTr("on %1").arg(page.controller.serverLabel)
                    Accessible.name: qsTr("Connected server: %1").arg(page.controller.serverLabel)
                }
            }
            IconButton {
                iconName: "tag"
                tip: page.controller.tagTooltip
                onClicked: page.controller.copyTag()
            }
            IconButton {
                iconName: "dns"
                tip: page.controller.serverTooltip
                // Open during a connection too: a pick there replaces the
                // attempt in progress (a pinned node that is down would
                // otherwise keep the user waiting through every try).
                onClicked: page.controller.openServers()
            }
            IconButton {
                iconName: "search"
                tip: qsTr("Browse beings")
                enabled: page.controller.connected
                onClicked: page.controller.openBrowse()
            }
            IconButton {
                iconName: "public"
                tip: qsTr("Network map")
                onClicked: page.controller.openMap()
            }
            IconButton {
                iconName: "settings"
                tip: qsTr("Settings")
                onClicked: page.controller.openSettings()
            }
        }
    }

    // Busy: a spinner with the status under it.
    ColumnLayout {
        anchors.centerIn: parent
        width: parent.width - 64
        spacing: 16
        visible: page.controller.busy
        Spinner {
            Layout.alignment: Qt.AlignHCenter
            running: page.controller.busy
            color: Theme.accent
        }
        Label {
            textFormat: Text.PlainText
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            color: Theme.muted
            text: page.controller.status
        }
    }

    ListView {
        id: list
        objectName: "beingList"
        anchors.fill: parent
        anchors.topMargin: 8
        visible: !page.controller.busy
        model: page.controller.cards
        spacing: 10
        bottomMargin: 96
        boundsBehavior: Flickable.DragOverBounds
        Accessible.name: qsTr("Your beings")

        // Pull-to-refresh: a drag that ends well past the top lists again.
        onDragEnded: if (contentY < -72) page.controller.refresh()

        Label {
            textFormat: Text.PlainText
            y: -40
            anchors.horizontalCenter: parent.horizontalCenter
            visible: list.contentY < -8
            color: Theme.muted
            text: list.contentY < -72 ? qsTr("Release to refresh") : qsTr("Pull to refresh")
        }

        delegate: Rectangle {
            id: card
            required property int index
            required property string beingId
            required property string title
            required property string initial
            required property string avatarUrl
            required property string role
            required property bool owner
            required property bool synced
            required property string syncText
            width: ListView.view.width - 32
            x: 16
            height: 96
            radius: 14
            color: Theme.surface
            border.width: activeFocus ? 2 : 1
            border.color: activeFocus ? Theme.accent : Theme.hairline

            // In the Tab chain: Enter, Return or Space opens the being, and
            // the list keeps the focused card in view.
            activeFocusOnTab: true
            Keys.onReturnPressed: card.open()
            Keys.onEnterPressed: card.open()
            Keys.onSpacePressed: card.open()
            // Up and Down move between the cards.
            Keys.onUpPressed: card.focusCard(card.index - 1)
            Keys.onDownPressed: card.focusCard(card.index + 1)
            onActiveFocusChanged: if (activeFocus) ListView.view.positionViewAtIndex(card.index, ListView.Contain)
            function open() { page.controller.openBeing(card.beingId, card.owner) }
            function focusCard(at) {
                if (at < 0 || at >= list.count)
                    return
                list.positionViewAtIndex(at, ListView.Contain)
                const next = list.itemAtIndex(at)
                if (next)
                    next.forceActiveFocus(Qt.TabFocusReason)
            }

            Accessible.role: Accessible.Button
            Accessible.name: title
            Accessible.description: page.roleName(role) + " · " + syncText

            RowLayout {
                anchors.fill: parent
                anchors.leftMargin: 14
                anchors.rightMargin: 10
                spacing: 14

                Rectangle {
                    Layout.preferredWidth: 46
                    Layout.preferredHeight: 46
                    radius: 23
                    color: Qt.rgba(Theme.accent.r, Theme.accent.g, Theme.accent.b, 0.12)
                    border.color: Theme.hairline
                    clip: true
                    Text {
                        textFormat: Text.PlainText
                        anchors.centerIn: parent
                        visible: avatar.status !== Image.Ready
                        text: card.initial
                        color: Theme.accent
                        font.pixelSize: 20
                        font.bold: true
                    }
                    Image {
                        id: avatar
                        anchors.fill: parent
                        anchors.margins: 3
                        // Through the app's own decoder: only a raster picture
                        // whose bytes match its type is drawn.
                        source: card.avatarUrl ? "image://orvimg/" + encodeURIComponent(card.avatarUrl) : ""
                        fillMode: Image.PreserveAspectCrop
                        asynchronous: true
                        visible: status === Image.Ready
                    }
                }

                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 6
                    Label {
                        textFormat: Text.PlainText
                        Layout.fillWidth: true
                        text: card.title
                        color: Theme.text
                        font.pixelSize: 16
                        font.bold: true
                        elide: Text.ElideRight
                    }
                    Rectangle {
                        readonly property color tone: card.owner ? Theme.violet : Theme.accent
                        Accessible.role: Accessible.StaticText
                        Accessible.name: page.roleName(card.role)
                        implicitWidth: roleText.implicitWidth + 12
                        implicitHeight: roleText.implicitHeight + 4
                        radius: 6
                        color: Qt.rgba(tone.r, tone.g, tone.b, 0.15)
                        border.color: Qt.rgba(tone.r, tone.g, tone.b, 0.5)
                        Text {
                            textFormat: Text.PlainText
                            id: roleText
                            anchors.centerIn: parent
                            text: page.roleName(card.role)
                            color: parent.tone
                            font.pixelSize: 11
                            font.bold: true
                        }
                    }
                    RowLayout {
                        Layout.fillWidth: true
                        spacing: 6
                        Icon {
                            name: card.synced ? "cloud_done" : "cloud_off"
                            size: 16
                            color: card.synced ? Theme.accent : Theme.muted
                        }
                        Label {
                            textFormat: Text.PlainText
                            Layout.fillWidth: true
                            text: card.syncText
                            color: Theme.muted
                            font.pixelSize: 12
                            elide: Text.ElideRight
                        }
                    }
                }

                Icon {
                    name: "chevron_right"
                    size: 24
                    color: Theme.muted
                }
            }

            MouseArea {
                anchors.fill: parent
                onClicked: card.open()
            }
        }
    }

    // Not busy and nothing to list: the reason, or how to start.
    ColumnLayout {
        anchors.centerIn: parent
        width: parent.width - 64
        spacing: 14
        visible: !page.controller.busy && list.count === 0
        Icon {
            Layout.alignment: Qt.AlignHCenter
            name: "person_search"
            size: 48
            color: Theme.muted
        }
        Label {
            textFormat: Text.PlainText
            objectName: "emptyText"
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            color: Theme.muted
            text: page.controller.emptyText
        }
        // Pulling the list down is a mouse's or a finger's way; this is the
        // keyboard's (and everyone's) way to try again.
        PrimaryButton {
            id: retry
            objectName: "retryButton"
            Layout.fillWidth: false
            Layout.alignment: Qt.AlignHCenter
            Layout.preferredWidth: 180
            text: qsTr("Retry")
            Accessible.name: text
            onClicked: page.controller.refresh()
        }
    }

    // The floating "New being" button.
    Button {
        id: newBeing
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 20
        enabled: page.controller.connected
        objectName: "newBeing"
        text: qsTr("New being")
        Accessible.name: text
        leftPadding: 18
        rightPadding: 22
        topPadding: 14
        bottomPadding: 14
        onClicked: page.controller.openCreate()
        Keys.onReturnPressed: (event) => { event.accepted = true; newBeing.clicked() }
        Keys.onEnterPressed: (event) => { event.accepted = true; newBeing.clicked() }
        contentItem: Row {
            spacing: 8
            Icon {
                name: "add"
                size: 22
                color: Theme.onAccent
                anchors.verticalCenter: parent.verticalCenter
            }
            Text {
                textFormat: Text.PlainText
                text: newBeing.text
                font.pixelSize: 15
                font.weight: Font.DemiBold
                color: Theme.onAccent
                anchors.verticalCenter: parent.verticalCenter
            }
        }
        background: Rectangle {
            radius: 16
            color: Theme.accent
            opacity: newBeing.enabled ? 1 : 0.4
            // The keyboard's ring: the text colour around the accent ground.
            Rectangle {
                anchors.fill: parent
                anchors.margins: -3
                radius: 19
                color: "transparent"
                border.width: 2
                border.color: Theme.text
                visible: newBeing.visualFocus
            }
        }
    }
}
