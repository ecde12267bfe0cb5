import QtQuick
import QtQuick.Controls
import Orvane.Ui

// A picture full size on black: fitted, zoomable by wheel or pinch, movable.
Popup {
    id: view
    property string source
    property string failText: qsTr("This picture could not be decoded.")
    parent: Overlay.overlay
    x: 0
    y: 0
    width: parent ? parent.width : 0
    height: parent ? parent.height : 0
    modal: true
    focus: true
    padding: 0
    closePolicy: Popup.CloseOnEscape
    background: Rectangle { color: "black" }
    Flickable {
        id: flick
        anchors.fill: parent
        contentWidth: Math.max(width, shown.width * shown.scale)
        contentHeight: Math.max(height, shown.height * shown.scale)
        clip: true
        Image {
            id: shown
            width: flick.width
            height: flick.height
            source: view.visible ? view.source : ""
            sourceSize.width: 2048
            sourceSize.height: 2048
            fillMode: Image.PreserveAspectFit
            asynchronous: true
            Accessible.role: Accessible.Graphic
            Accessible.name: qsTr("Picture")
        }
        PinchHandler { target: shown; minimumScale: 1; maximumScale: 6 }
        WheelHandler {
            onWheel: (event) => shown.scale = Math.max(1, Math.min(6, shown.scale * (event.angleDelta.y > 0 ? 1.15 : 1 / 1.15)))
        }
    }
    BusyIndicator { anchors.centerIn: parent; running: shown.status === Image.Loading; visible: running }
    Text {
        anchors.centerIn: parent
        visible: shown.status === Image.Error
        textFormat: Text.PlainText
        text: view.failText
        color: "white"
        font.pixelSize: 15
    }
    IconButton {
        anchors.top: parent.top
        anchors.right: parent.right
        anchors.margins: 8
        iconName: "close"
        tip: qsTr("Close")
        tint: "white"
        onClicked: view.close()
    }
}
