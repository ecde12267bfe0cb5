import QtQuick
import QtQuick.Controls
import QtQuick.Dialogs
import QtQuick.Layouts
import Orvane.Ui
import Orvane.Screens

// A being's files page: its picture, the changes others proposed, its
// resources and files, the drafts kept on this device, and the add menu.
Page {
    id: page
    objectName: "assetsPage"
    required property AssetsController controller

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
                tip: "Back"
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
                tip: "Refresh"
                enabled: !page.controller.loading
                onClicked: page.controller.reload()
            }
        }
    }

    component SectionLabel: Text {
        Layout.fillWidth: true
        Layout.topMargin: 18
        textFormat: Text.PlainText
        color: Theme.muted
        font.pixelSize: 12
        font.weight: Font.DemiBold
        font.letterSpacing: 1.2
        Accessible.role: Accessible.Heading
        Accessible.name: text
    }

    component Muted: Text {
        Layout.fillWidth: true
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        color: Theme.muted
        font.pixelSize: 13
    }

    component Card: Rectangle {
        id: card
        default property alias content: cardBody.data
        property bool tappable: false
        property string accessibleName
        signal tapped()
        Layout.fillWidth: true
        implicitHeight: cardBody.implicitHeight + 24
        radius: 12
        color: hover.hovered && tappable ? Qt.lighter(Theme.surface, 1.15) : Theme.surface
        border.width: 1
        border.color: card.activeFocus ? Theme.accent : Theme.hairline
        activeFocusOnTab: tappable
        Accessible.role: tappable ? Accessible.Button : Accessible.Grouping
        Accessible.name: accessibleName
        Keys.onReturnPressed: if (tappable) card.tapped()
        Keys.onSpacePressed: if (tappable) card.tapped()
        HoverHandler { id: hover; cursorShape: card.tappable ? Qt.PointingHandCursor : Qt.ArrowCursor }
        TapHandler { enabled: card.tappable; onTapped: card.tapped() }
        RowLayout {
            id: cardBody
            anchors.fill: parent
            anchors.margins: 12
            spacing: 10
        }
    }

    component TextButton: Button {
        id: textButton
        property color tint: Theme.accent
        flat: true
        Accessible.name: text
        contentItem: Text {
            textFormat: Text.PlainText
            text: textButton.text
            color: textButton.enabled ? textButton.tint : Theme.muted
            font.pixelSize: 14
            font.weight: Font.DemiBold
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
        }
        background: Rectangle {
            radius: 8
            color: textButton.hovered ? Qt.rgba(1, 1, 1, 0.06) : "transparent"
            border.width: textButton.activeFocus ? 1 : 0
            border.color: Theme.accent
        }
    }

    // ---- the page ----

    BusyIndicator {
        anchors.centerIn: parent
        visible: page.controller.loading
        running: visible
        Accessible.name: "Loading"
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
                Accessible.name: page.controller.hasAvatar ? "View the picture full size"
                                 : page.controller.isOwner ? "Set image" : "Avatar"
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
                    source: page.controller.avatarSource
                    sourceSize.width: 224
                    sourceSize.height: 224
                    fillMode: Image.PreserveAspectCrop
                    asynchronous: true
                    visible: status === Image.Ready
                }
                HoverHandler { cursorShape: Qt.PointingHandCursor }
                TapHandler { onTapped: page.tapAvatar() }
            }

            TextButton {
                objectName: "avatarButton"
                Layout.alignment: Qt.AlignHCenter
                visible: page.controller.isOwner
                enabled: !page.controller.working
                text: page.controller.hasAvatar ? "Change image" : "Set image"
                onClicked: imagePicker.open()
            }

            ColumnLayout {
                Layout.fillWidth: true
                Layout.leftMargin: 16
                Layout.rightMargin: 16
                spacing: 8

                // ---- proposals ----
                SectionLabel {
                    objectName: "pendingLabel"
                    visible: page.controller.isOwner && page.controller.pending.length > 0
                    text: "PENDING CHANGES (" + page.controller.pending.length + ")"
                }
                Repeater {
                    model: page.controller.isOwner ? page.controller.pending : []
                    delegate: Card {
                        id: proposalRow
                        required property var modelData
                        accessibleName: proposalRow.modelData.from
                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: 4
                            Text {
                                Layout.fillWidth: true
                                textFormat: Text.PlainText
                                text: proposalRow.modelData.from
                                color: Theme.violet
                                font.pixelSize: 13
                                font.weight: Font.DemiBold
                                elide: Text.ElideRight
                            }
                            Text {
                                Layout.fillWidth: true
                                textFormat: Text.PlainText
                                text: proposalRow.modelData.message
                                color: Theme.text
                                font.pixelSize: 15
                                wrapMode: Text.Wrap
                            }
                            Muted {
                                visible: proposalRow.modelData.summary !== ""
                                text: proposalRow.modelData.summary
                            }
                            RowLayout {
                                Layout.alignment: Qt.AlignRight
                                spacing: 4
                                TextButton {
                                    text: "Reject"
                                    tint: Theme.danger
                                    enabled: !page.controller.working
                                    onClicked: page.controller.reject(proposalRow.modelData.id)
                                }
                                TextButton {
                                    text: "Approve"
                                    enabled: !page.controller.working
                                    onClicked: page.controller.approve(proposalRow.modelData.id)
                                }
                            }
                        }
                    }
                }

                // ---- resources ----
                SectionLabel {
                    text: "RESOURCES (" + page.controller.resources.length + ")"
                }
                Muted {
                    visible: page.controller.resources.length === 0
                    text: "None yet."
                }
                Repeater {
                    model: page.controller.resources
                    delegate: Card {
                        id: resourceRow
                        required property var modelData
                        tappable: true
                        accessibleName: resourceRow.modelData.line
                        onTapped: { resourceSheet.summary = resourceRow.modelData.summary; resourceSheet.open() }
                        Icon { name: "article"; color: Theme.accent; size: 22 }
                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: 2
                            Text {
                                Layout.fillWidth: true
                                textFormat: Text.PlainText
                                text: resourceRow.modelData.line
                                color: Theme.text
                                font.pixelSize: 15
                                elide: Text.ElideRight
                            }
                            Muted { text: resourceRow.modelData.countText; font.pixelSize: 12 }
                        }
                    }
                }

                // ---- files ----
                SectionLabel {
                    text: "FILES (" + page.controller.files.length + ")"
                }
                Muted {
                    visible: page.controller.files.length === 0
                    text: "No files yet."
                }
                Repeater {
                    model: page.controller.files
                    delegate: Card {
                        id: fileRow
                        required property var modelData
                        tappable: true
                        accessibleName: fileRow.modelData.path
                        onTapped: page.controller.openFile(fileRow.modelData.path)
                        Icon { name: fileRow.modelData.icon; color: Theme.accent; size: 22 }
                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: 2
                            Text {
                                Layout.fillWidth: true
                                textFormat: Text.PlainText
                                text: fileRow.modelData.path
                                color: Theme.text
                                font.pixelSize: 15
                                elide: Text.ElideMiddle
                            }
                            RowLayout {
                                spacing: 6
                                Muted { Layout.fillWidth: false; text: fileRow.modelData.sizeText; font.pixelSize: 12 }
                                Icon {
                                    visible: (fileRow.modelData.markIcon || "") !== ""
                                    name: fileRow.modelData.markIcon || "edit"
                                    color: fileRow.modelData.markColor || Theme.muted
                                    size: 14
                                    Accessible.name: fileRow.modelData.markIcon === "merge" ? "merged change" : "written by the being"
                                }
                                Text {
                                    visible: (fileRow.modelData.markLabel || "") !== ""
                                    textFormat: Text.PlainText
                                    text: fileRow.modelData.markLabel || ""
                                    color: fileRow.modelData.markColor || Theme.muted
                                    font.pixelSize: 12
                                }
                            }
                        }
                        IconButton {
                            visible: page.controller.isOwner
                            enabled: !page.controller.working
                            iconName: "delete"
                            tip: "Delete " + fileRow.modelData.path
                            tint: Theme.danger
                            onClicked: page.controller.deleteFile(fileRow.modelData.path)
                        }
                    }
                }

                // ---- drafts ----
                SectionLabel {
                    visible: page.controller.drafts.length > 0
                    text: "DRAFTS · this device only (" + page.controller.drafts.length + ")"
                }
                Repeater {
                    model: page.controller.drafts
                    delegate: Card {
                        id: draft
                        required property var modelData
                        accessibleName: draft.modelData.name
                        Icon { name: "edit_note"; color: Theme.violet; size: 22 }
                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: 2
                            Text {
                                Layout.fillWidth: true
                                textFormat: Text.PlainText
                                text: draft.modelData.name
                                color: Theme.text
                                font.pixelSize: 15
                                elide: Text.ElideMiddle
                            }
                            Muted { text: draft.modelData.countText; font.pixelSize: 12 }
                        }
                        IconButton {
                            visible: page.controller.isOwner
                            enabled: !page.controller.working
                            iconName: "publish"
                            tip: "Promote to live"
                            onClicked: page.controller.promoteDraft(draft.modelData.name)
                        }
                        IconButton {
                            iconName: "delete"
                            tip: "Delete draft " + draft.modelData.name
                            tint: Theme.danger
                            onClicked: page.controller.deleteDraft(draft.modelData.name)
                        }
                    }
                }
            }

            Item { Layout.preferredHeight: 96 }
        }
    }

    // Reading a file: what is being opened, until it shows.
    Rectangle {
        objectName: "openingBar"
        visible: page.controller.opening !== ""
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
                text: page.controller.opening
                color: Theme.text
                font.pixelSize: 14
                elide: Text.ElideMiddle
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }
    }

    RoundButton {
        objectName: "addButton"
        visible: page.controller.isOwner && !page.controller.loading && page.controller.error === ""
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 20
        implicitWidth: 56
        implicitHeight: 56
        Accessible.name: "Add"
        ToolTip.text: "Add"
        ToolTip.visible: hovered
        ToolTip.delay: 400
        onClicked: addMenu.open()
        background: Rectangle { radius: width / 2; color: Theme.accent }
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
        if (page.controller.hasAvatar)
            avatarView.open()
        else if (page.controller.isOwner && !page.controller.working)
            imagePicker.open()
    }

    // ---- pickers, sheets and dialogs ----

    // The controller decides what is shown; the popups follow it.
    Connections {
        target: page.controller
        function onQuestionChanged() {
            if (page.controller.question.asked)
                questionDialog.open()
            else
                questionDialog.close()
        }
        function onFileSheetChanged() {
            const state = page.controller.fileSheet
            if (state.open) {
                fileText.text = state.content
                fileSheet.open()
            } else {
                fileSheet.close()
            }
        }
        function onPictureChanged() {
            if (page.controller.picture.open)
                fileImage.open()
            else
                fileImage.close()
        }
        function onMediaChanged() {
            if (page.controller.media !== null) {
                mediaLoader.setSource("MediaSheet.qml", { sheet: page.controller.media })
                mediaSheet.open()
            } else {
                mediaSheet.close()
                mediaLoader.source = ""
            }
        }
    }

    FileDialog {
        id: imagePicker
        title: "Choose a picture"
        fileMode: FileDialog.OpenFile
        currentFolder: page.controller.pictureFolder
        nameFilters: ["Images (*.jpg *.jpeg *.png *.webp *.gif *.bmp)", "All files (*)"]
        onAccepted: page.controller.setAvatarFromFile(selectedFile)
    }

    // The question the controller waits on (delete, replace, overwrite).
    OrvaneDialog {
        id: questionDialog
        objectName: "questionDialog"
        readonly property assetsQuestion q: page.controller.question
        title: q.title || ""
        yesText: q.yes || "OK"
        yesDanger: q.danger
        onAccepted: page.controller.answer(true)
        onRejected: page.controller.answer(false)
        Muted {
            text: questionDialog.q.text || ""
            font.pixelSize: 14
        }
    }

    BottomSheet {
        id: addMenu
        objectName: "addMenu"
        title: "Add"
        component AddEntry: ItemDelegate {
            id: entry
            property string iconName
            property string line
            Layout.fillWidth: true
            Accessible.name: text
            contentItem: RowLayout {
                spacing: 14
                Icon { name: entry.iconName; color: Theme.accent; size: 24 }
                ColumnLayout {
                    spacing: 2
                    Layout.fillWidth: true
                    Text { Layout.fillWidth: true; textFormat: Text.PlainText; text: entry.text; color: Theme.text; font.pixelSize: 16 }
                    Text {
                        Layout.fillWidth: true
                        visible: entry.line !== ""
                        textFormat: Text.PlainText
                        text: entry.line
                        color: Theme.muted
                        font.pixelSize: 12
                        wrapMode: Text.Wrap
                    }
                }
            }
            background: Rectangle { color: entry.hovered || entry.activeFocus ? Qt.rgba(1, 1, 1, 0.06) : "transparent" }
        }
        ColumnLayout {
            width: parent.width
            spacing: 0
            AddEntry {
                text: "New file"
                iconName: "note_add"
                onClicked: { addMenu.close(); newFileDialog.open() }
            }
            AddEntry {
                text: "New resource"
                iconName: "article"
                onClicked: { addMenu.close(); resourceDialog.open() }
            }
            AddEntry {
                text: "New draft"
                iconName: "edit_note"
                line: "device-only — never leaves this phone until you promote it"
                onClicked: { addMenu.close(); draftDialog.open() }
            }
            Item { Layout.preferredHeight: 12 }
        }
    }

    component Area: ScrollView {
        id: area
        property alias text: field.text
        property alias placeholderText: field.placeholderText
        property int minLines: 4
        property int maxLines: 10
        property bool readOnly: false
        readonly property alias field: field
        Layout.fillWidth: true
        Layout.preferredHeight: Math.min(Math.max(field.implicitHeight, minLines * 21 + 24), maxLines * 21 + 24)
        TextArea {
            id: field
            placeholderTextColor: Theme.muted
            color: Theme.text
            wrapMode: TextEdit.Wrap
            textFormat: TextEdit.PlainText
            font.pixelSize: 15
            readOnly: area.readOnly
            selectByMouse: true
            Accessible.name: placeholderText
            background: Rectangle {
                color: Theme.background
                radius: 10
                border.width: 1
                border.color: field.activeFocus ? Theme.accent : Theme.hairline
            }
        }
    }

    component Reason: Text {
        Layout.fillWidth: true
        visible: text !== ""
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        color: Theme.dangerText
        font.pixelSize: 13
    }

    OrvaneDialog {
        id: newFileDialog
        objectName: "newFileDialog"
        title: "New file"
        yesText: "Create"
        yesEnabled: newPath.text.trim() !== ""
        property string reason: ""
        onAboutToShow: { reason = ""; newPath.text = ""; newContents.text = "" }
        onOpened: newPath.forceActiveFocus()
        // The dialog stays open with the reason when the input will not do.
        function acceptCheck() {
            reason = page.controller.createFile(newPath.text, newContents.text)
            return reason === ""
        }
        onRejected: reason = ""
        OrvaneTextField {
            id: newPath
            Layout.fillWidth: true
            placeholderText: "path e.g. notes/idea.txt"
            Accessible.name: "path"
            onTextChanged: newFileDialog.reason = ""
        }
        Area { id: newContents; placeholderText: "contents"; minLines: 4; maxLines: 12 }
        Reason { text: newFileDialog.reason }
    }

    OrvaneDialog {
        id: resourceDialog
        objectName: "resourceDialog"
        title: "Add a resource"
        yesText: "Add"
        yesEnabled: resourceText.text.trim() !== "" || resourceUrl.text.trim() !== ""
        property string reason: ""
        onAboutToShow: { reason = ""; resourceTitle.text = ""; resourceText.text = ""; resourceUrl.text = "" }
        // The dialog stays open with the reason when the input will not do.
        function acceptCheck() {
            reason = page.controller.addResource(resourceTitle.text, resourceText.text, resourceUrl.text)
            return reason === ""
        }
        onRejected: reason = ""
        OrvaneTextField {
            id: resourceTitle
            Layout.fillWidth: true
            placeholderText: "title (optional)"
            Accessible.name: "title (optional)"
        }
        Area { id: resourceText; placeholderText: "text they should carry"; minLines: 4; maxLines: 10 }
        RowLayout {
            Layout.fillWidth: true
            spacing: 10
            Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: Theme.hairline }
            Text { textFormat: Text.PlainText; text: "or"; color: Theme.muted; font.pixelSize: 12 }
            Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: Theme.hairline }
        }
        OrvaneTextField {
            id: resourceUrl
            Layout.fillWidth: true
            placeholderText: "paste a URL — the node fetches & cleans it"
            Accessible.name: "URL"
            inputMethodHints: Qt.ImhUrlCharactersOnly | Qt.ImhNoAutoUppercase
            onTextChanged: resourceDialog.reason = ""
        }
        Reason { text: resourceDialog.reason }
    }

    OrvaneDialog {
        id: draftDialog
        objectName: "draftDialog"
        title: "New draft (device-only)"
        yesText: "Save draft"
        yesEnabled: draftName.text.trim() !== ""
        property string reason: ""
        onAboutToShow: { reason = ""; draftName.text = ""; draftContent.text = "" }
        onOpened: draftName.forceActiveFocus()
        // The dialog stays open with the reason when the input will not do.
        function acceptCheck() {
            reason = page.controller.saveDraft(draftName.text, draftContent.text)
            return reason === ""
        }
        onRejected: reason = ""
        Muted {
            text: "Stays on THIS phone only — never sent to a node or the network. Promote it later to make it part of the being."
            font.pixelSize: 14
        }
        OrvaneTextField {
            id: draftName
            Layout.fillWidth: true
            placeholderText: "file name (e.g. notes.md)"
            Accessible.name: "file name"
            onTextChanged: draftDialog.reason = ""
        }
        Area { id: draftContent; placeholderText: "content"; minLines: 4; maxLines: 10 }
        Reason { text: draftDialog.reason }
    }

    // A resource's whole text.
    BottomSheet {
        id: resourceSheet
        objectName: "resourceSheet"
        title: "Resource"
        property string summary: ""
        maxFraction: 0.92
        ColumnLayout {
            width: parent.width
            height: resourceSheet.hostHeight * 0.6
            spacing: 8
            Text {
                Layout.leftMargin: 20
                textFormat: Text.PlainText
                text: "Resource"
                color: Theme.text
                font.pixelSize: 18
                font.weight: Font.DemiBold
            }
            Area {
                Layout.leftMargin: 16
                Layout.rightMargin: 16
                Layout.fillHeight: true
                Layout.preferredHeight: -1
                readOnly: true
                text: resourceSheet.summary
                placeholderText: "Resource"
            }
            Item { Layout.preferredHeight: 8 }
        }
    }

    // The file as opened: its text to read or edit, copy, share or delete.
    BottomSheet {
        id: fileSheet
        objectName: "fileSheet"
        readonly property fileSheetView state: page.controller.fileSheet
        title: state.path || ""
        maxFraction: 0.95
        onClosed: if (page.controller.fileSheet.open) page.controller.closeFileSheet()
        ColumnLayout {
            width: parent.width
            height: fileSheet.hostHeight * 0.7
            spacing: 8
            RowLayout {
                Layout.fillWidth: true
                Layout.leftMargin: 16
                Layout.rightMargin: 8
                spacing: 2
                Text {
                    objectName: "fileSheetPath"
                    Layout.fillWidth: true
                    textFormat: Text.PlainText
                    text: fileSheet.state.path || ""
                    color: Theme.text
                    font.pixelSize: 16
                    font.weight: Font.DemiBold
                    elide: Text.ElideMiddle
                }
                IconButton { iconName: "content_copy"; tip: "Copy all"; onClicked: page.controller.copyContent() }
                IconButton { iconName: "share"; tip: "Share / Send to…"; onClicked: page.controller.shareContent() }
                IconButton {
                    visible: page.controller.isOwner
                    iconName: "delete"
                    tip: "Delete file"
                    tint: Theme.danger
                    onClicked: {
                        const path = fileSheet.state.path
                        page.controller.closeFileSheet()
                        page.controller.deleteFile(path)
                    }
                }
            }
            Muted {
                Layout.leftMargin: 16
                Layout.rightMargin: 16
                visible: (fileSheet.state.note || "") !== ""
                text: fileSheet.state.note || ""
            }
            Area {
                id: fileText
                objectName: "fileText"
                Layout.leftMargin: 16
                Layout.rightMargin: 16
                Layout.fillHeight: true
                Layout.preferredHeight: -1
                minLines: 8
                maxLines: 1000
                readOnly: !fileSheet.state.editable
                placeholderText: fileSheet.state.path || "file"
            }
            PrimaryButton {
                objectName: "saveButton"
                Layout.fillWidth: true
                Layout.leftMargin: 16
                Layout.rightMargin: 16
                Layout.bottomMargin: 12
                visible: fileSheet.state.editable
                text: "SAVE"
                busy: page.controller.working
                enabled: !busy && fileText.text !== fileSheet.state.content
                onClicked: page.controller.saveFile(fileText.text)
            }
            Item { Layout.preferredHeight: 4; visible: !fileSheet.state.editable }
        }
    }

    // A picture full size on black: fitted, zoomable by wheel or pinch, movable.
    component PictureView: Popup {
        id: view
        property string source
        property string failText: "This picture could not be decoded."
        parent: Overlay.overlay
        x: 0
        y: 0
        width: parent ? parent.width : 0
        height: parent ? parent.height : 0
        modal: true
        focus: true
        padding: 0
        closePolicy: Popup.CloseOnEscape
        background: Rectangle { color: "black" }
        Flickable {
            id: flick
            anchors.fill: parent
            contentWidth: Math.max(width, shown.width * shown.scale)
            contentHeight: Math.max(height, shown.height * shown.scale)
            clip: true
            Image {
                id: shown
                width: flick.width
                height: flick.height
                source: view.visible ? view.source : ""
                sourceSize.width: 2048
                sourceSize.height: 2048
                fillMode: Image.PreserveAspectFit
                asynchronous: true
                Accessible.role: Accessible.Graphic
                Accessible.name: "Picture"
            }
            PinchHandler { target: shown; minimumScale: 1; maximumScale: 6 }
            WheelHandler {
                onWheel: (event) => shown.scale = Math.max(1, Math.min(6, shown.scale * (event.angleDelta.y > 0 ? 1.15 : 1 / 1.15)))
            }
        }
        BusyIndicator { anchors.centerIn: parent; running: shown.status === Image.Loading; visible: running }
        Text {
            anchors.centerIn: parent
            visible: shown.status === Image.Error
            textFormat: Text.PlainText
            text: view.failText
            color: "white"
            font.pixelSize: 15
        }
        IconButton {
            anchors.top: parent.top
            anchors.right: parent.right
            anchors.margins: 8
            iconName: "close"
            tip: "Close"
            tint: "white"
            onClicked: view.close()
        }
    }

    PictureView {
        id: fileImage
        objectName: "pictureView"
        source: page.controller.picture.source || ""
        onClosed: page.controller.closePicture()
    }

    PictureView {
        id: avatarView
        objectName: "avatarView"
        source: page.controller.avatarFullSource
        failText: "no image"
    }

    BottomSheet {
        id: mediaSheet
        objectName: "mediaSheet"
        title: "Media"
        maxFraction: 1
        onClosed: page.controller.closeMedia()
        // Made afresh for each file, with its controller from the start
        // (the view hands over its picture area and starts playing as it
        // completes).
        Loader {
            id: mediaLoader
            width: parent.width
            onLoaded: (mediaLoader.item as MediaSheet).closeRequested.connect(() => mediaSheet.close())
        }
    }
}
