import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Orvane.Ui
import Orvane.Screens

// The public beings of the connected node: search, sort, group by owner, a
// being's card in a bottom sheet, and the fork dialog.
Page {
    id: page
    objectName: "browseScreen"
    required property BrowseController controller

    // F5 and Ctrl+R do what the refresh button does, only while this page is in front.
    Shortcut {
        sequences: ["F5", "Ctrl+R"]
        enabled: page.StackView.status === StackView.Active && !page.controller.loading
        onActivated: page.controller.reload()
    }

    background: Rectangle { color: Theme.background }

    header: ToolBar {
        background: Rectangle { color: Theme.background }
        implicitHeight: 56
        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 4
            anchors.rightMargin: 4
            spacing: 0
            IconButton {
                iconName: "arrow_back"
                tip: qsTr("Back")
                onClicked: page.controller.back()
            }
            Text {
                textFormat: Text.PlainText
                text: qsTr("Browse beings")
                color: Theme.text
                font.pixelSize: 20
                font.weight: Font.DemiBold
                elide: Text.ElideRight
                Layout.fillWidth: true
                Layout.leftMargin: 4
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
            IconButton {
                objectName: "groupToggle"
                iconName: page.controller.grouped ? "grid_view" : "group"
                tip: page.controller.grouped ? qsTr("Grid view") : qsTr("Group by owner")
                onClicked: page.controller.toggleGrouped()
            }
            IconButton {
                objectName: "sortToggle"
                iconName: "sort"
                tip: page.controller.ascending ? qsTr("Sort Z–A") : qsTr("Sort A–Z")
                onClicked: page.controller.toggleSort()
            }
            IconButton {
                objectName: "reload"
                iconName: "refresh"
                tip: qsTr("Reload")
                enabled: !page.controller.loading
                onClicked: page.controller.reload()
            }
        }
    }

    Spinner {
        objectName: "loadingIndicator"
        anchors.centerIn: parent
        visible: page.controller.loading
        running: visible
        color: Theme.accent
        Accessible.name: qsTr("Loading")
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        anchors.topMargin: 4
        spacing: 12
        visible: !page.controller.loading

        OrvaneTextField {
            id: search
            objectName: "search"
            Layout.fillWidth: true
            placeholderText: qsTr("Search name or owner…")
            text: page.controller.query
            onTextEdited: page.controller.query = text
        }

        Text {
            textFormat: Text.PlainText
            objectName: "emptyText"
            Layout.fillWidth: true
            Layout.topMargin: 32
            visible: page.controller.cells.count === 0
            text: page.controller.emptyText
            color: Theme.muted
            font.pixelSize: 14
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
        }

        // Takes the free height when there is no grid or list, so the search
        // field and the empty text stay at the top instead of being centred.
        Item {
            visible: page.controller.cells.count === 0
            Layout.fillWidth: true
            Layout.fillHeight: true
        }

        GridView {
            id: grid
            objectName: "grid"
            Layout.fillWidth: true
            Layout.fillHeight: true
            visible: !page.controller.grouped && page.controller.cells.count > 0
            clip: true
            cellWidth: Math.floor(width / 3)
            cellHeight: Math.min(76, cellWidth - 28) + 48
            model: page.controller.cells
            boundsBehavior: Flickable.StopAtBounds
            delegate: BeingCell {
                required property int index
                being: page.controller.cells.at(index)
                width: grid.cellWidth
                height: grid.cellHeight
                onTapped: page.controller.view(being.beingId)
            }
        }

        ListView {
            id: groupList
            objectName: "groups"
            Layout.fillWidth: true
            Layout.fillHeight: true
            visible: page.controller.grouped && page.controller.cells.count > 0
            clip: true
            spacing: 10
            model: page.controller.groups
            boundsBehavior: Flickable.StopAtBounds
            delegate: Rectangle {
                id: card
                required property string title
                required property var cells
                property bool expanded: true
                width: groupList.width
                height: cardColumn.implicitHeight
                radius: 12
                color: Theme.surface
                border.width: 1
                border.color: Theme.hairline

                Column {
                    id: cardColumn
                    width: parent.width
                    ItemDelegate {
                        width: parent.width
                        height: 52
                        Accessible.name: card.title
                        background: Item {}
                        contentItem: RowLayout {
                            Text {
                                textFormat: Text.PlainText
                                Layout.fillWidth: true
                                leftPadding: 4
                                text: card.title
                                color: Theme.text
                                font.pixelSize: 15
                                font.weight: Font.Medium
                                elide: Text.ElideRight
                            }
                            Icon { name: card.expanded ? "arrow_drop_up" : "arrow_drop_down"; color: Theme.muted }
                        }
                        onClicked: card.expanded = !card.expanded
                    }
                    Grid {
                        id: ownerGrid
                        visible: card.expanded
                        columns: 3
                        width: parent.width
                        bottomPadding: 8
                        readonly property real cellWidth: Math.floor(width / 3)
                        Repeater {
                            model: card.expanded ? card.cells : []
                            BeingCell {
                                required property var modelData
                                being: modelData
                                ground: Theme.surface
                                width: ownerGrid.cellWidth
                                height: Math.min(76, width - 28) + 48
                                onTapped: page.controller.view(being.beingId)
                            }
                        }
                    }
                }
            }
        }
    }

    // The card of one public being, from the bottom: 70 % of the height,
    // dragged up by its handle to at most 95 %.
    Drawer {
        id: sheet
        objectName: "beingSheet"
        edge: Qt.BottomEdge
        width: page.width
        property real fraction: 0.7
        height: page.height * fraction
        modal: true
        interactive: true
        onAboutToShow: fraction = 0.7
        onClosed: page.controller.closeSheet()

        background: Rectangle {
            color: Theme.surface
            radius: 20
            border.width: 1
            border.color: Theme.hairline
            // Square lower corners: only the top of the sheet is rounded.
            Rectangle {
                anchors.bottom: parent.bottom
                width: parent.width
                height: parent.radius
                color: Theme.surface
            }
        }

        Connections {
            target: page.controller
            function onSheetOpenChanged() {
                if (page.controller.sheetOpen) sheet.open(); else sheet.close()
            }
        }

        Rectangle {
            id: handle
            anchors.horizontalCenter: parent.horizontalCenter
            y: 10
            width: 40
            height: 4
            radius: 2
            color: Theme.muted
            DragHandler {
                target: null
                yAxis.enabled: true
                xAxis.enabled: false
                property real startFraction: 0.7
                onActiveChanged: if (active) startFraction = sheet.fraction
                onTranslationChanged: sheet.fraction = Math.max(0.7, Math.min(0.95,
                    startFraction - translation.y / page.height))
            }
            // A bigger area to grab than the bar itself.
            Item { anchors.centerIn: parent; width: 120; height: 32 }
        }

        Flickable {
            anchors.fill: parent
            anchors.topMargin: 28
            contentHeight: sheetColumn.implicitHeight + 32
            clip: true
            boundsBehavior: Flickable.StopAtBounds

            ColumnLayout {
                id: sheetColumn
                x: 24
                width: parent.width - 48
                spacing: 14

                BrowseAvatar {
                    Layout.alignment: Qt.AlignHCenter
                    width: 112
                    height: 112
                    source: page.controller.sheet.avatarUrl || ""
                    initial: page.controller.sheet.initial || "?"
                    ground: Theme.surface
                }
                Text {
                    textFormat: Text.PlainText
                    objectName: "sheetName"
                    Layout.fillWidth: true
                    text: page.controller.sheet.name || ""
                    color: Theme.text
                    font.pixelSize: 22
                    font.weight: Font.Bold
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    Accessible.role: Accessible.Heading
                    Accessible.name: text
                }
                Text {
                    textFormat: Text.PlainText
                    objectName: "sheetBase"
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                    Layout.fillWidth: true
                    visible: text.length > 0
                    text: page.controller.sheet.base || ""
                    color: Theme.text
                    opacity: 0.85
                    font.pixelSize: 14
                    lineHeight: 1.3
                    wrapMode: Text.Wrap
                }
                Text {
                    textFormat: Text.PlainText
                    objectName: "sheetResources"
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                    Layout.fillWidth: true
                    text: page.controller.sheet.resources || ""
                    color: Theme.muted
                    font.pixelSize: 13
                }
                PrimaryButton {
                    id: forkButton
                    objectName: "forkButton"
                    Layout.topMargin: 8
                    text: qsTr("FORK TO MY BEINGS")
                    // Clear of the icon on either side, the caption still centred.
                    leftPadding: 48
                    rightPadding: 48
                    busy: page.controller.forking
                    onClicked: forkDialog.offer(page.controller.forkSuggestion)
                    Icon {
                        anchors.verticalCenter: parent.verticalCenter
                        x: 18
                        size: 22
                        name: "fork_right"
                        color: Theme.onAccent
                        visible: !forkButton.busy
                    }
                }
            }
        }
    }

    BrowseForkDialog {
        id: forkDialog
        controller: page.controller
        width: Math.min(page.width - 48, 380)
    }
}
