import QtQuick
import Orvane.Ui

// A round avatar from the node; an initial on a faint disc stands in
// while it loads or when there is none. The square picture's corners are
// covered by a ring in the ground colour (the software renderer used
// headless has no masks).
Item {
    id: avatar
    property url source
    readonly property string address: avatar.source
    property string initial
    property color ground: Theme.background
    implicitWidth: 72
    implicitHeight: 72

    Rectangle {
        anchors.fill: parent
        radius: width / 2
        color: Theme.surface
        border.width: 1
        border.color: Theme.hairline
        Text {
            textFormat: Text.PlainText
            anchors.centerIn: parent
            text: avatar.initial
            color: Theme.accent
            font.pixelSize: avatar.width * 0.4
            font.weight: Font.Bold
        }
    }
    Image {
        id: picture
        anchors.fill: parent
        // Through the app's own decoder: only a raster picture whose bytes
        // match its type is drawn.
        source: avatar.address ? "image://orvimg/" + encodeURIComponent(avatar.address) : ""
        fillMode: Image.PreserveAspectCrop
        asynchronous: true
        cache: true
        visible: status === Image.Ready
    }
    Rectangle {
        readonly property real ring: avatar.width * 0.22
        visible: picture.visible
        anchors.centerIn: parent
        width: avatar.width + 2 * ring
        height: width
        radius: width / 2
        color: "transparent"
        border.width: ring
        border.color: avatar.ground
    }
}
