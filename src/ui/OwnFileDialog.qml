import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Orvane.Ui

// The app's own file dialog, in its dark colours: the folder's path with Up
// and Home, a filter when there is more than one, the folders and matching
// files, and for saving a name field. By keyboard: arrows move in the list,
// Enter opens a folder or takes a file, Backspace goes up, Tab reaches every
// control, Escape cancels. Saving over an existing file asks once more.
OrvaneDialog {
    id: dialog

    property bool saving: false
    property url startFolder
    property var nameFilters: []
    property string defaultSuffix
    // The file a save would replace, once the user was told (Save again
    // replaces it).
    property string replacing

    signal chosen(url file)

    width: Math.min((parent ? parent.width : 560) - 48, 560)
    yesText: dialog.replacing !== "" ? qsTr("Replace")
             : dialog.saving ? qsTr("Save") : qsTr("Open")
    yesDanger: dialog.replacing !== ""
    yesEnabled: dialog.saving ? nameField.text.trim().length > 0
                              : list.currentIndex >= 0 && list.count > 0 && !browser.isFolderRow(list.currentIndex)

    // The file the yes button would hand back, or "" (a folder is entered
    // instead, a bad name is explained in place).
    function target() {
        if (!dialog.saving) {
            if (list.currentIndex < 0)
                return ""
            return String(browser.activate(list.currentIndex))
        }
        const problem = browser.nameProblem(nameField.text)
        if (problem !== "") {
            nameProblem.text = problem
            return ""
        }
        const file = String(browser.saveTarget(nameField.text, dialog.defaultSuffix))
        if (browser.isFolder(file)) {
            browser.show(file)
            nameField.text = ""
            return ""
        }
        if (browser.exists(file) && dialog.replacing !== file) {
            dialog.replacing = file
            return ""
        }
        return file
    }
    property string _answer
    function acceptCheck() {
        const file = dialog.target()
        if (file === "")
            return false
        dialog._answer = file
        return true
    }
    onAccepted: dialog.chosen(dialog._answer)

    onAboutToShow: {
        dialog.replacing = ""
        nameProblem.text = ""
        nameField.text = ""
        list.currentIndex = -1
        browser.nameFilters = dialog.nameFilters
        browser.show(dialog.startFolder)
    }
    onOpened: {
        if (dialog.saving)
            nameField.forceActiveFocus()
        else
            list.forceActiveFocus()
    }

    FileBrowser {
        id: browser
        onFolderChanged: {
            list.currentIndex = -1
            dialog.replacing = ""
        }
    }

    RowLayout {
        Layout.fillWidth: true
        Layout.leftMargin: 12
        Layout.rightMargin: 12
        spacing: 4

        IconButton {
            objectName: "fileDialogUp"
            tip: qsTr("Up one folder")
            iconName: "arrow_upward"
            enabled: browser.canGoUp
            onClicked: browser.goUp()
        }
        Text {
            objectName: "fileDialogPath"
            Layout.fillWidth: true
            textFormat: Text.PlainText
            text: browser.folderText
            color: Theme.text
            font.pixelSize: 14
            elide: Text.ElideMiddle
            Accessible.role: Accessible.StaticText
            Accessible.name: qsTr("Folder: %1").arg(text)
        }
        Button {
            id: homeButton
            objectName: "fileDialogHome"
            text: qsTr("Home")
            flat: true
            focusPolicy: Qt.TabFocus
            Accessible.name: qsTr("Home folder")
            onClicked: browser.goHome()
            Keys.onReturnPressed: (event) => { event.accepted = true; browser.goHome() }
            Keys.onEnterPressed: (event) => { event.accepted = true; browser.goHome() }
            contentItem: Text { textFormat: Text.PlainText; text: homeButton.text; color: Theme.accent; font.pixelSize: 14; font.weight: Font.Medium }
            background: Rectangle {
                color: homeButton.hovered ? Qt.rgba(1, 1, 1, 0.06) : "transparent"
                radius: 8
                border.width: homeButton.visualFocus ? 2 : 0
                border.color: Theme.accent
            }
        }
    }

    OrvaneComboBox {
        objectName: "fileDialogFilter"
        visible: dialog.nameFilters.length > 1
        Layout.fillWidth: true
        Layout.leftMargin: 24
        Layout.rightMargin: 24
        model: dialog.nameFilters
        currentIndex: browser.filterIndex
        onActivated: (index) => browser.filterIndex = index
        Accessible.name: qsTr("Show files of type")
    }

    Rectangle {
        id: frame
        Layout.fillWidth: true
        Layout.leftMargin: 24
        Layout.rightMargin: 24
        Layout.preferredHeight: Math.max(160, Math.min(340, (dialog.parent ? dialog.parent.height : 700) - 380))
        radius: 10
        color: Theme.background
        border.width: list.activeFocus ? 2 : 1
        border.color: list.activeFocus ? Theme.accent : Theme.hairline

        ListView {
            id: list
            objectName: "fileDialogList"
            anchors.fill: parent
            anchors.margins: 3
            clip: true
            model: browser.entries
            currentIndex: -1
            keyNavigationEnabled: true
            boundsBehavior: Flickable.StopAtBounds
            activeFocusOnTab: true
            highlightMoveDuration: 0
            Accessible.role: Accessible.List
            Accessible.name: qsTr("Files in %1").arg(browser.folderText)
            ScrollBar.vertical: ScrollBar { policy: ScrollBar.AlwaysOn; visible: list.contentHeight > list.height }

            // Entering the list by keyboard lands on its first row.
            onActiveFocusChanged: if (activeFocus && currentIndex < 0 && count > 0) currentIndex = 0
            onCountChanged: if (activeFocus && currentIndex < 0 && count > 0) currentIndex = 0
            onCurrentIndexChanged: {
                dialog.replacing = ""
                if (dialog.saving && currentIndex >= 0 && !browser.isFolderRow(currentIndex))
                    nameField.text = browser.entries.nameAt(currentIndex)
            }

            function enter() {
                if (currentIndex < 0 || currentIndex >= count)
                    return
                if (browser.isFolderRow(currentIndex)) {
                    browser.activate(currentIndex)
                    list.forceActiveFocus()
                } else {
                    dialog.acceptByKey()
                }
            }
            Keys.onReturnPressed: (event) => { event.accepted = true; list.enter() }
            Keys.onEnterPressed: (event) => { event.accepted = true; list.enter() }
            Keys.onPressed: (event) => {
                if (event.key === Qt.Key_Backspace || (event.key === Qt.Key_Up && (event.modifiers & Qt.AltModifier))) {
                    event.accepted = true
                    browser.goUp()
                } else if (event.key === Qt.Key_Home) {
                    event.accepted = true
                    list.currentIndex = Math.min(0, list.count - 1)
                } else if (event.key === Qt.Key_End) {
                    event.accepted = true
                    list.currentIndex = list.count - 1
                }
            }

            delegate: Rectangle {
                id: row
                required property int index
                required property string name
                required property bool isFolder
                required property string sizeText

                width: ListView.view.width - 10
                height: 40
                radius: 6
                color: ListView.isCurrentItem ? Qt.rgba(0.22, 0.74, 0.97, list.activeFocus ? 0.22 : 0.12)
                                              : rowMouse.containsMouse ? Qt.rgba(1, 1, 1, 0.04) : "transparent"
                Accessible.role: Accessible.ListItem
                Accessible.name: isFolder ? qsTr("Folder %1").arg(name) : qsTr("%1, %2").arg(name).arg(sizeText)

                Icon {
                    id: rowIcon
                    anchors.left: parent.left
                    anchors.leftMargin: 10
                    anchors.verticalCenter: parent.verticalCenter
                    name: row.isFolder ? "folder" : "description"
                    size: 20
                    color: row.isFolder ? Theme.accent : Theme.muted
                }
                Text {
                    anchors.left: rowIcon.right
                    anchors.leftMargin: 10
                    anchors.right: rowSize.left
                    anchors.rightMargin: 10
                    anchors.verticalCenter: parent.verticalCenter
                    textFormat: Text.PlainText
                    text: row.name
                    color: Theme.text
                    font.pixelSize: 14
                    elide: Text.ElideMiddle
                }
                Text {
                    id: rowSize
                    anchors.right: parent.right
                    anchors.rightMargin: 10
                    anchors.verticalCenter: parent.verticalCenter
                    textFormat: Text.PlainText
                    text: row.sizeText
                    color: Theme.muted
                    font.pixelSize: 12
                }
                MouseArea {
                    id: rowMouse
                    anchors.fill: parent
                    hoverEnabled: true
                    onClicked: {
                        list.currentIndex = row.index
                        list.forceActiveFocus()
                    }
                    onDoubleClicked: {
                        list.currentIndex = row.index
                        list.enter()
                    }
                }
            }
        }

        Column {
            anchors.centerIn: parent
            width: parent.width - 48
            spacing: 10
            visible: browser.loading || browser.error !== "" || list.count === 0

            Spinner {
                anchors.horizontalCenter: parent.horizontalCenter
                width: 28
                height: 28
                visible: browser.loading && list.count === 0
            }
            Text {
                objectName: "fileDialogEmpty"
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
                visible: !browser.loading || browser.error !== ""
                text: browser.error !== "" ? browser.error
                      : dialog.nameFilters.length > 0 ? qsTr("No folders or matching files here.")
                      : qsTr("This folder is empty.")
                color: browser.error !== "" ? Theme.dangerText : Theme.muted
                font.pixelSize: 14
            }
            Button {
                id: retryButton
                anchors.horizontalCenter: parent.horizontalCenter
                visible: browser.error !== "" && !browser.loading
                text: qsTr("Retry")
                flat: true
                focusPolicy: Qt.TabFocus
                Accessible.name: text
                onClicked: browser.reload()
                Keys.onReturnPressed: (event) => { event.accepted = true; browser.reload() }
                Keys.onEnterPressed: (event) => { event.accepted = true; browser.reload() }
                contentItem: Text { textFormat: Text.PlainText; text: retryButton.text; color: Theme.accent; font.pixelSize: 14; font.weight: Font.Bold }
                background: Rectangle {
                    color: "transparent"
                    radius: 8
                    border.width: retryButton.visualFocus ? 2 : 0
                    border.color: Theme.accent
                }
            }
        }
    }

    OrvaneTextField {
        id: nameField
        objectName: "fileDialogName"
        visible: dialog.saving
        Layout.fillWidth: true
        Layout.leftMargin: 24
        Layout.rightMargin: 24
        placeholderText: qsTr("File name")
        onTextEdited: {
            nameProblem.text = ""
            dialog.replacing = ""
        }
    }

    Text {
        id: nameProblem
        objectName: "fileDialogProblem"
        Layout.fillWidth: true
        Layout.leftMargin: 24
        Layout.rightMargin: 24
        visible: text !== ""
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        color: Theme.dangerText
        font.pixelSize: 13
        text: ""
    }
    Text {
        objectName: "fileDialogReplace"
        Layout.fillWidth: true
        Layout.leftMargin: 24
        Layout.rightMargin: 24
        visible: dialog.replacing !== ""
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        color: Theme.text
        font.pixelSize: 13
        text: qsTr("“%1” already exists here. Replace it?").arg(decodeURIComponent(dialog.replacing.split("/").pop()))
    }
}
