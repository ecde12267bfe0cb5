import QtQuick
import QtQuick.Controls
import Orvane.Ui

// A menu on the surface colour for "more" buttons and long presses. Fill it
// with MenuEntry items; choosing one emits triggered(value) with that
// entry's value, so one handler serves the whole menu:
//     PopupMenu { onTriggered: v => act(v); MenuEntry { text: "Delete"; value: "delete" } }
Menu {
    id: menu

    signal triggered(var value)

    // Called by the entries (kept a function so an entry need not know the
    // menu's type).
    function entryChosen(value) {
        menu.triggered(value)
    }

    padding: 6
    implicitWidth: 220

    background: Rectangle {
        implicitWidth: 200
        color: Theme.surface
        radius: 10
        border.width: 1
        border.color: Theme.hairline
    }

    Overlay.modal: Rectangle { color: "transparent" }
}
