import QtQuick
import QtQuick.Controls
import Orvane.Ui

// The application window: one stack of full-page screens, the home screen at
// its bottom. Every other screen is pushed by code and returns its result
// when popped.
ApplicationWindow {
    id: root

    width: 412
    height: 892
    title: "ORVANE"
    color: Theme.background
    font.family: Theme.fontFamily

    property alias stack: stack
    // The layer above the screens, for popups and toasts (asking for it
    // creates it, so toasts find it from any item).
    readonly property Item overlayLayer: Overlay.overlay
    // The toast service, for C++ (samples and tests set its time scale).
    readonly property QtObject toasts: Toasts

    StackView {
        id: stack
        objectName: "stack"
        anchors.fill: parent
        initialItem: HomeScreen {}
    }

    // Replaces the whole stack with one screen (the screenshot samples).
    function showOnly(url, properties) {
        return stack.replace(null, url, properties || {}, StackView.Immediate)
    }

    function toast(message, err) {
        return Toasts.toastVia(overlayLayer, message, err)
    }
}
