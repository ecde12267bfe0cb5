import QtQuick
import QtQuick.Controls
import Orvane.Ui

// A panel that slides in from the right edge of the window (a screen's side
// list, its tools). Screens bind `interactive` to forbid the edge swipe and
// the drag while opening it makes no sense; open() still works. About 88 %
// of the window wide, never wider than 420.
Drawer {
    id: drawer

    // Announced by screen readers when the drawer opens.
    property string title
    readonly property real hostWidth: parent ? parent.width : 0

    edge: Qt.RightEdge
    interactive: true
    width: Math.min(hostWidth * 0.88, 420)
    height: parent ? parent.height : 0
    padding: 0


    Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, 0.55) }

    background: Rectangle {
        color: Theme.surface
        Accessible.role: Accessible.Pane
        Accessible.name: drawer.title
        Rectangle {
            anchors.left: parent.left
            width: 1
            height: parent.height
            color: Theme.hairline
        }
    }
}
