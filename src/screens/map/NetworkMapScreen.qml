import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import QtQuick.Window
import Orvane.Ui
import Orvane.Screens

// The live network on a world map: the land drawn once per size, every pin
// drawn by one MapPins item pulsing on one shared value, a back chip and
// the panel with the counts or the selected pin's card. On a desktop the
// window turns landscape while the map is open and gets its size back after.
Page {
    id: page
    objectName: "networkMapPage"
    required property NetworkMapController controller

    background: Rectangle { color: Theme.background }
    focus: true
    Keys.onEscapePressed: page.controller.back()

    // The window's size before the map took it over.
    property size savedSize: Qt.size(0, 0)
    property var hostWindow: null

    Component.onCompleted: {
        controller.start()
        takeLandscape()
    }
    Window.onWindowChanged: takeLandscape()

    function takeLandscape() {
        const w = page.Window.window
        if (w && !hostWindow && w.width < w.height && w.visibility === Window.Windowed) {
            hostWindow = w
            savedSize = Qt.size(w.width, w.height)
            const availW = Screen.desktopAvailableWidth > 0 ? Screen.desktopAvailableWidth : 1280
            const availH = Screen.desktopAvailableHeight > 0 ? Screen.desktopAvailableHeight : 720
            w.width = Math.min(1280, availW)
            w.height = Math.min(720, availH)
        }
    }
    Component.onDestruction: {
        if (hostWindow && savedSize.width > 0) {
            hostWindow.width = savedSize.width
            hostWindow.height = savedSize.height
        }
    }

    // A tap beside the map (the bands around it) clears the selection too.
    MouseArea {
        anchors.fill: parent
        onClicked: page.controller.clearSelection()
    }

    Spinner {
        anchors.centerIn: parent
        width: 48
        height: 48
        visible: page.controller.loading
        color: Theme.accent
    }

    // The map, as large as fits with the drawing's proportions, centred.
    Item {
        id: mapBox
        visible: !page.controller.loading
        readonly property real fitHeight: page.width * 857 / 2000
        width: fitHeight > page.height ? page.height * 2000 / 857 : page.width
        height: fitHeight > page.height ? page.height : fitHeight
        anchors.centerIn: parent

        Image {
            anchors.fill: parent
            source: "qrc:/Orvane/Map/world.svg"
            // Rasterised once per size; never per pulse frame.
            sourceSize: Qt.size(Math.max(1, Math.round(width)), Math.max(1, Math.round(height)))
            cache: true
            smooth: true
            Accessible.ignored: true
        }

        MapPins {
            id: pins
            objectName: "mapPins"
            anchors.fill: parent
            screen: page.controller
            Accessible.role: Accessible.Graphic
            Accessible.name: qsTr("World map with %1 pins").arg(page.controller.pointCount)
            onTapped: index => index >= 0 ? page.controller.select(index) : page.controller.clearSelection()

            // The one pulse of the screen: a 2-second cycle for as long as it is open.
            NumberAnimation on phase {
                from: 0
                to: 1
                duration: 2000
                loops: Animation.Infinite
                running: page.visible
            }

            ToolTip {
                parent: pins
                visible: pins.hoveredIndex >= 0
                x: pins.hoveredCentre.x + 12
                y: pins.hoveredCentre.y - height - 8
                contentItem: Text {
                    text: pins.hoveredText
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    color: Theme.text
                    font.pixelSize: 12
                    width: Math.min(implicitWidth, 240)
                }
                background: Rectangle { color: Theme.surface; border.color: Theme.hairline; radius: 6 }
            }
        }
    }

    // The back chip.
    Rectangle {
        x: 12
        y: 12
        width: 44
        height: 44
        radius: 22
        color: Qt.rgba(Theme.surface.r, Theme.surface.g, Theme.surface.b, 0.85)
        border.color: Theme.hairline
        IconButton {
            anchors.centerIn: parent
            iconName: "arrow_back"
            tip: qsTr("Back")
            onClicked: page.controller.back()
        }
    }

    // The panel: counts, or the selected pin's card.
    Rectangle {
        objectName: "mapPanel"
        visible: !page.controller.loading
        x: 12
        y: page.height - height - 12
        width: 206
        height: panelColumn.implicitHeight + 28
        radius: 12
        color: Qt.rgba(Theme.surface.r, Theme.surface.g, Theme.surface.b, 0.92)
        border.color: Theme.hairline

        // Taps on the panel stay on the panel.
        MouseArea { anchors.fill: parent }

        component PanelText: Text {
            Layout.fillWidth: true
            textFormat: Text.PlainText
            elide: Text.ElideRight
            color: Theme.text
            font.pixelSize: 13
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }

        ColumnLayout {
            id: panelColumn
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.margins: 14
            spacing: 4

            // ---- no selection ----
            GradientTitle {
                visible: !page.controller.hasSelection
                text: "ORVANE" // i18n: keep (the brand)
                size: 20
                letterSpacing: 2
                Accessible.name: "ORVANE" // i18n: keep (the brand)
            }
            RowLayout {
                visible: !page.controller.hasSelection
                spacing: 6
                Rectangle {
                    width: 6
                    height: 6
                    radius: 3
                    color: Theme.accent
                    opacity: 0.4 + 0.6 * (1 - pins.phase)
                }
                PanelText {
                    text: qsTr("LIVE MESH")
                    color: Theme.accent
                    font.pixelSize: 11
                    font.letterSpacing: 1.5
                    font.bold: true
                }
            }
            Item { visible: !page.controller.hasSelection; implicitHeight: 4 }
            PanelText {
                visible: !page.controller.hasSelection && page.controller.noAnswer
                text: page.controller.noAnswerTitle
                color: Theme.danger
                font.bold: true
            }
            PanelText {
                visible: !page.controller.hasSelection && page.controller.noAnswer
                text: page.controller.noAnswerLine
                color: Theme.muted
                font.pixelSize: 12
                wrapMode: Text.WordWrap
                elide: Text.ElideNone
            }
            PanelText {
                visible: !page.controller.hasSelection && !page.controller.noAnswer
                text: page.controller.accessText
            }
            PanelText {
                visible: !page.controller.hasSelection && !page.controller.noAnswer
                text: page.controller.storageText
            }
            PanelText {
                visible: !page.controller.hasSelection && !page.controller.noAnswer
                text: page.controller.peerText
            }
            Item { visible: !page.controller.hasSelection; implicitHeight: 4 }
            PanelText {
                visible: !page.controller.hasSelection
                text: qsTr("beings, alive across the world")
                color: Theme.muted
                font.pixelSize: 12
            }
            PanelText {
                visible: !page.controller.hasSelection
                text: qsTr("tap a pin for detail")
                color: Theme.muted
                font.pixelSize: 11
            }

            // ---- a selected pin ----
            RowLayout {
                visible: page.controller.hasSelection
                spacing: 8
                Rectangle {
                    width: 8
                    height: 8
                    radius: 4
                    color: page.controller.selectedColor
                }
                PanelText {
                    text: page.controller.selectedKindLabel
                    color: page.controller.selectedColor
                    font.pixelSize: 11
                    font.letterSpacing: 1.5
                    font.bold: true
                }
                IconButton {
                    implicitWidth: 32
                    implicitHeight: 32
                    iconSize: 18
                    iconName: "close"
                    tint: Theme.muted
                    tip: qsTr("Clear selection")
                    onClicked: page.controller.clearSelection()
                }
            }
            PanelText {
                visible: page.controller.hasSelection && text.length > 0
                text: page.controller.selectedLabel
                font.bold: true
                font.pixelSize: 15
            }
            PanelText {
                visible: page.controller.hasSelection && text.length > 0
                text: page.controller.selectedCity
                color: Theme.muted
            }
            PanelText {
                visible: page.controller.hasSelection
                text: page.controller.selectedCoordinates
                color: Theme.muted
                font.pixelSize: 12
                font.family: "monospace"
            }
            PanelText {
                visible: page.controller.hasSelection && page.controller.selectedPublic
                text: qsTr("public node")
                color: Theme.accent
                font.pixelSize: 12
            }
        }
    }
}
