pragma Singleton
import QtQuick
import Orvane.Ui

// Shows toasts. Each call makes its own entry on top of the overlay; there is
// no queue: toasts in quick succession lie in the same place, the newest on
// top, each on its own timers.
QtObject {
    id: toasts

    // Scales every toast's timings (tests compress time with it).
    property real timeScale: 1
    // The window's top safe-area inset; zero on desktops.
    property real topInset: 0

    // Loaded by address rather than named as a type: Toast uses this
    // module's palette, and naming it here would make the two depend on
    // each other.
    readonly property Component _component: Qt.createComponent("Toast.qml")

    // Shows the message on the given overlay. Screens keep the overlay before
    // an asynchronous step during which they may themselves go away.
    function toastVia(overlay, message, err) {
        if (!overlay)
            return null
        return _component.createObject(overlay, {
            message: message,
            err: err === true,
            timeScale: timeScale,
            topInset: topInset
        })
    }

    // Shows the message on the overlay of the window that holds the item.
    function toast(item, message, err) {
        return toastVia(overlayOf(item), message, err)
    }

    function overlayOf(item) {
        return WindowOverlay.of(item)
    }
}
