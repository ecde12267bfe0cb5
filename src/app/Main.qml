import QtQuick
import QtQuick.Controls
import Orvane.Ui
import Orvane.Screens

// The application window: one stack of full-page screens, the home screen at
// its bottom. Every other screen is pushed by code and returns its result
// when popped.
ApplicationWindow {
    id: root

    width: 412
    height: 892
    title: "ORVANE" // i18n: keep (the brand)
    color: Theme.background
    font.family: Theme.fontFamily
    // The one dark theme also for what the style draws itself: the file
    // dialogs, scroll bars and any control a screen leaves as it comes.
    palette.window: Theme.surface
    palette.windowText: Theme.text
    palette.base: Theme.background
    palette.alternateBase: Theme.surface
    palette.text: Theme.text
    palette.button: Theme.surface
    palette.buttonText: Theme.text
    palette.brightText: Theme.text
    palette.highlight: Theme.accent
    palette.highlightedText: Theme.onAccent
    palette.light: "#243049"
    palette.midlight: "#1A2236"
    palette.mid: "#3B4A66"
    palette.dark: Theme.accent
    palette.placeholderText: Theme.muted
    palette.link: Theme.accent
    palette.toolTipBase: Theme.surface
    palette.toolTipText: Theme.text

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

        // Every hover hint shares one tooltip; give it the app's look
        // rather than the style's light default.
        Component.onCompleted: {
            const tip = ToolTip.toolTip
            tip.palette.toolTipBase = Theme.surface
            tip.palette.toolTipText = Theme.text
            tip.palette.dark = Theme.hairline
        }
    }

    // Replaces the whole stack with one screen (the screenshot samples).
    function showOnly(url, properties) {
        return stack.replace(null, url, properties || {}, StackView.Immediate)
    }

    // A full-page screen on top of the stack; the navigator keeps the item
    // to close exactly this page later.
    function pushPage(url, properties) {
        return stack.push(url, properties || {})
    }

    // Closes one page (normally the top one) and everything above it.
    function popPage(item) {
        if (!item || stack.depth < 2)
            return
        if (stack.currentItem === item)
            stack.pop()
        else if (item.StackView.index > 0)
            stack.pop(stack.get(item.StackView.index - 1))
    }

    // Escape on desktops and the system back gesture close the top page.
    Shortcut {
        sequences: [StandardKey.Back, "Escape"]
        enabled: stack.depth > 1
        // A page that must ask before it closes (the hub: closing it signs
        // out) answers first; true means it took the key.
        onActivated: {
            const page = stack.currentItem
            if (page && typeof page.interceptBack === "function" && page.interceptBack())
                return
            root.backRequested()
        }
    }
    // Answered by the navigator (C++), which closes the top page.
    signal backRequested()

    function toast(message, err) {
        return Toasts.toastVia(overlayLayer, message, err)
    }
}
