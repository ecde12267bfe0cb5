import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Orvane.Ui
import Orvane.Screens

// Every known node with its latency, load and place; AUTO or a pinned node.
Page {
    id: page
    required property ServerListController controller

    // F5 and Ctrl+R do what the refresh button does, only while this page is in front.
    Shortcut {
        sequences: ["F5", "Ctrl+R"]
        enabled: page.StackView.status === StackView.Active && !page.controller.measuring && !page.controller.switching
        onActivated: page.controller.remeasure()
    }

    background: Rectangle { color: Theme.background }

    Component.onCompleted: controller.start()

    readonly property color amber: "#F59E0B"

    header: ToolBar {
        background: Rectangle {
            color: Theme.background
            Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 1; color: Theme.hairline }
        }
        RowLayout {
            anchors.fill: parent
            anchors.rightMargin: 4
            BackButton {
                onClicked: page.controller.back()
            }
            Label {
                textFormat: Text.PlainText
                text: qsTr("SERVERS")
                color: Theme.text
                font.pixelSize: 18
                font.bold: true
                font.letterSpacing: 4
                Layout.fillWidth: true
            }
            Item {
                implicitWidth: 44
                implicitHeight: 44
                IconButton {
                    id: remeasure
                    anchors.fill: parent
                    tip: qsTr("Re-measure")
                    // The spinner takes the icon's place while measuring.
                    iconName: page.controller.measuring ? "" : "refresh"
                    enabled: !page.controller.measuring && !page.controller.switching
                    onClicked: page.controller.remeasure()
                }
                Spinner {
                    anchors.centerIn: parent
                    width: 20
                    height: 20
                    visible: page.controller.measuring
                    running: visible
                    color: Theme.accent
                }
            }
        }
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 16
        spacing: 14

        // The AUTO panel.
        Rectangle {
            id: autoPanel
            Layout.fillWidth: true
            implicitHeight: autoRow.implicitHeight + 28
            radius: 14
            color: page.controller.automatic ? Qt.rgba(Theme.accent.r, Theme.accent.g, Theme.accent.b, 0.10)
                                             : Theme.surface
            border.color: page.controller.automatic ? Qt.rgba(Theme.accent.r, Theme.accent.g, Theme.accent.b, 0.6)
                                                    : Theme.hairline
            Accessible.role: Accessible.Button
            Accessible.name: qsTr("AUTO")

            MouseArea {
                anchors.fill: parent
                enabled: !page.controller.switching
                onClicked: page.controller.toggleAuto()
            }

            RowLayout {
                id: autoRow
                anchors.fill: parent
                anchors.margins: 14
                spacing: 12
                Icon {
                    name: page.controller.automatic ? "bolt-fill" : "bolt"
                    size: 24
                    color: page.controller.automatic ? Theme.accent : Theme.muted
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 4
                    Label {
                        textFormat: Text.PlainText
                        text: qsTr("AUTO")
                        color: page.controller.automatic ? Theme.accent : Theme.text
                        font.pixelSize: 15
                        font.bold: true
                        font.letterSpacing: 2
                    }
                    Label {
                        textFormat: Text.PlainText
                        Layout.fillWidth: true
                        text: page.controller.autoText
                        color: Theme.muted
                        font.pixelSize: 12
                        wrapMode: Text.WordWrap
                    }
                }
                OrvaneSwitch {
                    checked: page.controller.automatic
                    enabled: !page.controller.switching
                    Accessible.name: qsTr("AUTO switch")
                    // The controller decides; the switch only shows its state.
                    onToggled: {
                        checked = Qt.binding(function() { return page.controller.automatic })
                        page.controller.toggleAuto()
                    }
                }
            }
        }

        // Sort chips; they wrap onto a second line when their captions are long.
        Flow {
            Layout.fillWidth: true
            spacing: 8
            Item {
                implicitWidth: sortLabel.implicitWidth
                implicitHeight: 30
                width: implicitWidth
                height: implicitHeight
                FieldLabel {
                    id: sortLabel
                    anchors.verticalCenter: parent.verticalCenter
                    text: qsTr("SORT BY")
                    color: Theme.muted
                }
            }
            Repeater {
                model: [{ label: qsTr("PING"), mode: "ping" }, { label: qsTr("LOAD"), mode: "load" },
                        { label: qsTr("LOCATION"), mode: "location" }]
                delegate: Rectangle {
                    id: chip
                    required property var modelData
                    readonly property bool selected: page.controller.sortMode === modelData.mode
                    width: chipText.implicitWidth + 24
                    height: 30
                    radius: 15
                    color: selected ? Qt.rgba(Theme.accent.r, Theme.accent.g, Theme.accent.b, 0.18) : "transparent"
                    border.color: selected ? Theme.accent : Theme.hairline
                    Accessible.role: Accessible.Button
                    Accessible.name: modelData.label
                    Text {
                        textFormat: Text.PlainText
                        id: chipText
                        anchors.centerIn: parent
                        text: chip.modelData.label
                        color: chip.selected ? Theme.accent : Theme.muted
                        font.pixelSize: 12
                        font.bold: true
                        font.letterSpacing: 1
                    }
                    MouseArea {
                        anchors.fill: parent
                        onClicked: page.controller.sortMode = chip.modelData.mode
                    }
                }
            }
        }

        // Column heads.
        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 14
            Layout.rightMargin: 12
            spacing: 8
            FieldLabel { text: qsTr("NODE"); color: Theme.muted; Layout.fillWidth: true }
            FieldLabel { text: qsTr("PING"); color: Theme.muted; Layout.fillWidth: false; Layout.preferredWidth: 64; elide: Text.ElideRight }
            FieldLabel { text: qsTr("LOAD"); color: Theme.muted; Layout.fillWidth: false; Layout.preferredWidth: 96; elide: Text.ElideRight }
        }

        ListView {
            id: rows
            objectName: "serverRows"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            spacing: 6
            model: page.controller.rows
            Accessible.name: qsTr("Servers")

            Label {
                textFormat: Text.PlainText
                anchors.centerIn: parent
                visible: rows.count === 0
                text: qsTr("Measuring servers…")
                color: Theme.muted
            }

            delegate: Rectangle {
                id: row
                required property string url
                required property string label
                required property bool verified
                required property string place
                required property bool reachable
                required property bool current
                required property string pingText
                required property bool pingFast
                required property bool hasLoad
                required property real loadFraction
                required property string loadText
                required property string loadLevel
                readonly property bool dim: !reachable
                width: ListView.view.width
                height: 58
                radius: 10
                color: current ? Qt.rgba(Theme.accent.r, Theme.accent.g, Theme.accent.b, 0.10)
                                         : Theme.surface
                border.color: Theme.hairline
                Accessible.role: Accessible.Button
                Accessible.name: label

                Rectangle {
                    visible: row.current
                    width: 3
                    radius: 1.5
                    anchors.left: parent.left
                    anchors.top: parent.top
                    anchors.bottom: parent.bottom
                    anchors.margins: 6
                    color: Theme.accent
                }

                RowLayout {
                    anchors.fill: parent
                    anchors.leftMargin: 14
                    anchors.rightMargin: 12
                    spacing: 8

                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 2
                        RowLayout {
                            Layout.fillWidth: true
                            spacing: 6
                            Label {
                                textFormat: Text.PlainText
                                text: row.label
                                font.bold: true
                                font.pixelSize: 15
                                color: row.dim ? Theme.muted : (row.current ? Theme.accent : Theme.text)
                                elide: Text.ElideRight
                            }
                            Icon {
                                id: badge
                                visible: row.verified
                                name: "check"
                                size: 16
                                color: Theme.accent
                                Accessible.ignored: false
                                Accessible.role: Accessible.StaticText
                                Accessible.name: qsTr("Greyloft (verified maintainer)")
                                HoverHandler { id: badgeHover }
                                ToolTip.text: qsTr("Greyloft (verified maintainer)")
                                ToolTip.visible: badgeHover.hovered
                            }
                            Item { Layout.fillWidth: true }
                        }
                        Label {
                            textFormat: Text.PlainText
                            Layout.fillWidth: true
                            visible: row.place !== ""
                            text: row.place
                            color: Theme.muted
                            font.pixelSize: 12
                        }
                    }

                    Label {
                        textFormat: Text.PlainText
                        Layout.preferredWidth: 64
                        Layout.maximumWidth: 64
                        Layout.fillWidth: false
                        elide: Text.ElideRight
                        text: row.pingText
                        font.pixelSize: 14
                        color: row.dim ? Theme.muted : (row.pingFast ? Theme.accent : Theme.text)
                    }

                    RowLayout {
                        Layout.preferredWidth: 96
                        Layout.maximumWidth: 96
                        Layout.fillWidth: false
                        spacing: 6
                        Rectangle {
                            visible: row.hasLoad
                            implicitWidth: 44
                            implicitHeight: 6
                            radius: 3
                            color: Qt.rgba(1, 1, 1, 0.08)
                            Rectangle {
                                width: parent.width * row.loadFraction
                                height: parent.height
                                radius: 3
                                color: row.loadLevel === "high" ? Theme.danger
                                       : row.loadLevel === "mid" ? page.amber : Theme.accent
                            }
                        }
                        Label {
                            textFormat: Text.PlainText
                            text: row.loadText
                            font.pixelSize: 13
                            color: row.dim ? Theme.muted : Theme.text
                        }
                    }
                }

                MouseArea {
                    anchors.fill: parent
                    // Also while a pick connects: a newer pick replaces it.
                    enabled: row.reachable
                    onClicked: page.controller.pick(row.url)
                }
            }
        }

        // Footer.
        RowLayout {
            Layout.alignment: Qt.AlignHCenter
            spacing: 8
            Spinner {
                visible: page.controller.switching
                running: visible
                implicitWidth: 18
                implicitHeight: 18
                color: Theme.accent
            }
            Label {
                textFormat: Text.PlainText
                objectName: "footer"
                text: page.controller.footerText
                color: Theme.muted
                font.pixelSize: 12
            }
        }
    }
}
