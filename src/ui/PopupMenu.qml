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
    // As wide as the widest entry (its chip included), at least 220 and never
    // wider than the window.
    readonly property real widestEntry: {
        let widest = 0
        for (let i = 0; i < count; ++i) {
            const item = itemAt(i)
            if (item)
                widest = Math.max(widest, item.implicitWidth)
        }
        return widest
    }
    implicitWidth: Math.min(Math.max(220, widestEntry + leftPadding + rightPadding),
                            parent && parent.Window.window ? parent.Window.window.width - 16 : 10000)

    background: Rectangle {
        implicitWidth: 200
        color: Theme.surface
        radius: 10
        border.width: 1
        border.color: Theme.hairline
    }

    Overlay.modal: Rectangle { color: "transparent" }
}
