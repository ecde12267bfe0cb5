import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Orvane.Ui
import Orvane.Screens

// A being's files page: its picture, the changes others proposed, its
// resources and files, the drafts kept on this device, and the add menu.
Page {
    id: page
    objectName: "assetsPage"
    required property AssetsController controller

    // F5 and Ctrl+R do what the refresh button does, only while this page is in front.
    Shortcut {
        sequences: ["F5", "Ctrl+R"]
        enabled: page.StackView.status === StackView.Active && !page.controller.loading
        onActivated: page.controller.reload()
    }

    background: Rectangle { color: Theme.background }

    Keys.onEscapePressed: page.controller.back()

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
                tip: qsTr("Back")
                onClicked: page.controller.back()
            }
            Label {
                objectName: "assetsTitle"
                Layout.fillWidth: true
                Layout.leftMargin: 6
                textFormat: Text.PlainText
                text: page.controller.title
                color: Theme.text
                font.pixelSize: 17
                font.bold: true
                elide: Text.ElideRight
            }
            IconButton {
                objectName: "refreshButton"
                iconName: "refresh"
                tip: qsTr("Refresh")
                enabled: !page.controller.loading
                onClicked: page.controller.reload()
            }
        }
    }

    // ---- the page ----

    BusyIndicator {
        anchors.centerIn: parent
        visible: page.controller.loading
        running: visible
        Accessible.name: qsTr("Loading")
    }

    Text {
        objectName: "loadError"
        anchors.centerIn: parent
        width: parent.width - 48
        visible: !page.controller.loading && page.controller.error !== ""
        textFormat: Text.PlainText
        text: page.controller.error
        color: Theme.dangerText
        wrapMode: Text.Wrap
        horizontalAlignment: Text.AlignHCenter
        font.pixelSize: 14
    }

    ScrollView {
        id: scroller
        anchors.fill: parent
        visible: !page.controller.loading && page.controller.error === ""
        contentWidth: availableWidth

        ColumnLayout {
            id: column
            width: scroller.availableWidth
            spacing: 8

            Item { Layout.preferredHeight: 8 }

            // The being's picture, or its initial.
            Rectangle {
                id: avatar
                objectName: "avatar"
                Layout.alignment: Qt.AlignHCenter
                implicitWidth: 112
                implicitHeight: 112
                radius: 56
                color: Theme.surface
                border.color: Theme.hairline
                border.width: 1
                clip: true
                Accessible.role: Accessible.Button
                Accessible.name: page.controller.avatar.hasAvatar ? qsTr("View the picture full size")
                                 : page.controller.isOwner ? qsTr("Set image") : qsTr("Avatar")
                activeFocusOnTab: true
                Keys.onReturnPressed: page.tapAvatar()
                Keys.onSpacePressed: page.tapAvatar()
                Text {
                    anchors.centerIn: parent
                    visible: avatarImage.status !== Image.Ready
                    textFormat: Text.PlainText
                    text: page.controller.initial
                    color: Theme.accent
                    font.pixelSize: 44
                    font.bold: true
                }
                Image {
                    id: avatarImage
                    anchors.fill: parent
                    anchors.margins: 4
                    source: page.controller.avatar.source
                    sourceSize.width: 224
                    sourceSize.height: 224
                    fillMode: Image.PreserveAspectCrop
                    asynchronous: true
                    visible: status === Image.Ready
                }
                HoverHandler { cursorShape: Qt.PointingHandCursor }
                TapHandler { onTapped: page.tapAvatar() }
            }

            AssetsTextButton {
                objectName: "avatarButton"
                Layout.alignment: Qt.AlignHCenter
                visible: page.controller.isOwner
                enabled: !page.controller.working
                text: page.controller.avatar.hasAvatar ? qsTr("Change image") : qsTr("Set image")
                onClicked: imagePicker.open()
            }

            ColumnLayout {
                Layout.fillWidth: true
                Layout.leftMargin: 16
                Layout.rightMargin: 16
                spacing: 8

                // ---- proposals ----
                AssetsHeading {
                    objectName: "pendingLabel"
                    visible: page.controller.isOwner && page.controller.proposals.list.count > 0
                    text: qsTr("PENDING CHANGES (%1)").arg(page.controller.proposals.list.count)
                }
                Repeater {
                    model: page.controller.proposals.list
                    delegate: ProposalCard { controller: page.controller }
                }

                // ---- resources ----
                AssetsHeading {
                    text: qsTr("RESOURCES (%1)").arg(page.controller.resources.list.count)
                }
                AssetsNote {
                    visible: page.controller.resources.list.count === 0
                    text: qsTr("None yet.")
                }
                Repeater {
                    model: page.controller.resources.list
                    delegate: ResourceCard {
                        id: resourceRow
                        onTapped: { resourceSheet.summary = resourceRow.summary; resourceSheet.open() }
                    }
                }

                // ---- files ----
                AssetsHeading {
                    text: qsTr("FILES (%1)").arg(page.controller.files.list.count)
                }
                AssetsNote {
                    visible: page.controller.files.list.count === 0
                    text: qsTr("No files yet.")
                }
                Repeater {
                    model: page.controller.files.list
                    delegate: FileCard { controller: page.controller }
                }

                // ---- drafts ----
                AssetsHeading {
                    visible: page.controller.drafts.list.count > 0
                    text: qsTr("DRAFTS · this device only (%1)").arg(page.controller.drafts.list.count)
                }
                Repeater {
                    model: page.controller.drafts.list
                    delegate: DraftCard { controller: page.controller }
                }
            }

            Item { Layout.preferredHeight: 96 }
        }
    }

    // Reading a file: what is being opened, until it shows.
    Rectangle {
        objectName: "openingBar"
        visible: page.controller.files.opening !== ""
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 16
        height: 48
        radius: 12
        color: Theme.surface
        border.color: Theme.hairline
        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 12
            anchors.rightMargin: 12
            spacing: 10
            BusyIndicator { implicitWidth: 28; implicitHeight: 28; running: parent.visible }
            Text {
                Layout.fillWidth: true
                textFormat: Text.PlainText
                text: page.controller.files.opening
                color: Theme.text
                font.pixelSize: 14
                elide: Text.ElideMiddle
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }
    }

    RoundButton {
        id: addButton
        objectName: "addButton"
        visible: (page.controller.isOwner || page.controller.isProposer) && !page.controller.loading
                 && page.controller.error === ""
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 20
        implicitWidth: 56
        implicitHeight: 56
        Accessible.name: qsTr("Add")
        ToolTip.text: qsTr("Add")
        ToolTip.visible: hovered
        ToolTip.delay: 400
        // Someone the being is shared with can only propose files.
        onClicked: page.controller.isProposer ? newFileDialog.open() : addMenu.open()
        Keys.onReturnPressed: (event) => { event.accepted = true; addButton.clicked() }
        Keys.onEnterPressed: (event) => { event.accepted = true; addButton.clicked() }
        background: Rectangle {
            radius: width / 2
            color: Theme.accent
            // The keyboard's ring: the text colour around the accent ground.
            Rectangle {
                anchors.fill: parent
                anchors.margins: -3
                radius: width / 2
                color: "transparent"
                border.width: 2
                border.color: Theme.text
                visible: addButton.visualFocus
            }
        }
        contentItem: Item {
            Icon { anchors.centerIn: parent; name: "add"; color: Theme.onAccent; size: 28 }
        }
    }

    // Opens one of the add dialogs by name ("add" is the menu itself).
    function openDialog(name) {
        const dialogs = { add: addMenu, file: newFileDialog, resource: resourceDialog, draft: draftDialog }
        if (dialogs[name])
            dialogs[name].open()
    }

    function tapAvatar() {
        if (page.controller.avatar.hasAvatar)
            avatarView.open()
        else if (page.controller.isOwner && !page.controller.working)
            imagePicker.open()
    }

    // ---- pickers, sheets and dialogs ----
    // Each follows the controller: the question, the file sheet, the picture
    // and the media player open and close as it shows them.

    Connections {
        target: page.controller.files
        function onPictureChanged() {
            if (page.controller.files.picture.open)
                fileImage.open()
            else
                fileImage.close()
        }
    }

    FileChooser {
        id: imagePicker
        objectName: "imagePicker"
        title: qsTr("Choose a picture")
        currentFolder: page.controller.avatar.pictureFolder
        nameFilters: [qsTr("Images (*.jpg *.jpeg *.png *.webp *.gif *.bmp)"), qsTr("All files (*)")]
        onAccepted: page.controller.avatar.setFromFile(selectedFile)
    }

    AssetsQuestionDialog { controller: page.controller }

    AddMenu {
        id: addMenu
        onChosen: (what) => page.openDialog(what)
    }

    NewFileDialog { id: newFileDialog; controller: page.controller.files; proposing: page.controller.isProposer }

    ResourceDialog { id: resourceDialog; controller: page.controller.resources }

    DraftDialog { id: draftDialog; controller: page.controller.drafts }

    ResourceSheet { id: resourceSheet }

    FileSheet { controller: page.controller }

    PictureViewer {
        id: fileImage
        objectName: "pictureView"
        source: page.controller.files.picture.source || ""
        onClosed: page.controller.files.closePicture()
    }

    PictureViewer {
        id: avatarView
        objectName: "avatarView"
        source: page.controller.avatar.fullSource
        failText: qsTr("no image")
    }

    MediaPlayerSheet { controller: page.controller.files }
}
