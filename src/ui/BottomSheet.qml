import QtQuick
import QtQuick.Controls
import Orvane.Ui

// A modal sheet that rises from the bottom of the window. It opens at the
// height of its content (at most `maxFraction` of the window), can be pulled
// down by its handle: let go past `closeThreshold` and it closes, short of
// it and it springs back. Esc and a tap on the dimmed screen close it too.
// What goes inside is declared as its children:
//     BottomSheet { title: "Share"; Column { ... } }
Popup {
    id: sheet

    // Announced by screen readers when the sheet opens.
    property string title
    property real maxFraction: 0.9
    // How far the sheet is pulled down right now (0 when resting).
    property real dragOffset: 0
    // A pull at least this long closes the sheet on release.
    readonly property real closeThreshold: Math.max(64, height / 3)
    readonly property real hostHeight: parent ? parent.height : 0
    readonly property real hostWidth: parent ? parent.width : 0

    default property alias content: body.data

    parent: Overlay.overlay
    modal: true
    focus: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    padding: 0
    width: Math.min(hostWidth, 640)
    x: (hostWidth - width) / 2
    height: Math.min(handle.height + body.childrenRect.height + 16, hostHeight * maxFraction)
    y: hostHeight - height + dragOffset


    onAboutToShow: dragOffset = 0

    enter: Transition {
        NumberAnimation { property: "dragOffset"; from: sheet.height; to: 0; duration: 200; easing.type: Easing.OutCubic }
    }
    exit: Transition {
        NumberAnimation { property: "dragOffset"; to: sheet.height; duration: 160; easing.type: Easing.InCubic }
    }

    NumberAnimation {
        id: springBack
        target: sheet
        property: "dragOffset"
        to: 0
        duration: 160
        easing.type: Easing.OutCubic
    }

    Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, 0.55) }

    background: Rectangle {
        color: Theme.surface
        radius: 16
        border.width: 1
        border.color: Theme.hairline
        // Square bottom corners: the sheet meets the window's edge.
        Rectangle {
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            height: parent.radius
            color: Theme.surface
        }
    }

    contentItem: Item {
        clip: true
        // Announced by screen readers when the sheet opens (a popup itself
        // carries no accessible name).
        Accessible.role: Accessible.Dialog
        Accessible.name: sheet.title

        // The handle: a short bar in a strip the width of the sheet, which
        // takes the pull.
        Item {
            id: handle
            objectName: "sheetHandle"
            width: parent.width
            height: 28
            Accessible.role: Accessible.Grip
            Accessible.name: qsTr("Drag down to close")

            Rectangle {
                anchors.centerIn: parent
                width: 36
                height: 4
                radius: 2
                color: Theme.muted
            }

            MouseArea {
                id: pull
                anchors.fill: parent
                preventStealing: true
                property real startY: 0
                // In window coordinates: the handle itself moves with the pull.
                onPressed: mouse => {
                    springBack.stop()
                    startY = mapToItem(null, mouse.x, mouse.y).y - sheet.dragOffset
                }
                onPositionChanged: mouse => {
                    sheet.dragOffset = Math.max(0, mapToItem(null, mouse.x, mouse.y).y - startY)
                }
                onReleased: {
                    if (sheet.dragOffset >= sheet.closeThreshold)
                        sheet.close()
                    else
                        springBack.start()
                }
                onCanceled: springBack.start()
            }
        }

        Item {
            id: body
            anchors.top: handle.bottom
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            anchors.leftMargin: 16
            anchors.rightMargin: 16
        }
    }
}
