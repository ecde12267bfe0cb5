import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Orvane.Ui
import Orvane.Screens

// The being page's header: back, the being's face and name, and its actions
// (voice, nudges, versions and, for the owner, the being menu).
ToolBar {
    id: bar
    required property SessionController controller
    // Where the being menu opens from.
    readonly property Item menuAnchor: menuButton
    readonly property bool menuShown: menuButton.visible
    signal voiceAsked()
    signal menuAsked()
    // The being's picture loaded: the message bubbles may ask for it too.
    signal avatarShown()

    // The being's face: its avatar picture, or its initial while the picture
    // loads or when it has none.
    component BeingAvatar: Rectangle {
        id: face
        property real r: 15
        width: 2 * r
        height: 2 * r
        radius: r
        color: Theme.background
        border.color: Theme.hairline
        Accessible.ignored: true
        Text {
            textFormat: Text.PlainText
            anchors.centerIn: parent
            visible: faceImage.status !== Image.Ready
            text: bar.controller.initial
            color: Theme.accent
            font.bold: true
            font.pixelSize: 0.9 * face.r
        }
        Image {
            id: faceImage
            anchors.fill: parent
            anchors.margins: face.r * 0.18
            // Through the app's own decoder: only a raster picture whose
            // bytes match its type is drawn.
            source: bar.controller.avatarUrl ? "image://orvimg/" + encodeURIComponent(bar.controller.avatarUrl) : ""
            sourceSize.width: 2 * face.r * Screen.devicePixelRatio
            sourceSize.height: 2 * face.r * Screen.devicePixelRatio
            fillMode: Image.PreserveAspectCrop
            asynchronous: true
            cache: true
            visible: status === Image.Ready
            onStatusChanged: if (status === Image.Ready) bar.avatarShown()
        }
    }

    background: Rectangle {
        color: Theme.background
        Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 1; color: Theme.hairline }
    }
    RowLayout {
        anchors.fill: parent
        anchors.rightMargin: 4
        spacing: 0

        IconButton {
            iconName: "arrow_back"
            tip: qsTr("Back")
            onClicked: bar.controller.back()
        }
        BeingAvatar { r: 15 }
        Label {
            objectName: "sessionTitle"
            Layout.leftMargin: 10
            Layout.fillWidth: true
            textFormat: Text.PlainText
            text: bar.controller.title
            color: Theme.text
            font.pixelSize: 17
            font.bold: true
            elide: Text.ElideRight
        }
        IconButton {
            objectName: "voiceButton"
            iconName: "graphic_eq"
            tip: qsTr("Voice")
            enabled: !bar.controller.waking
            onClicked: bar.voiceAsked()
        }
        NudgeIcon {
            controller: bar.controller.nudges
        }
        IconButton {
            objectName: "versionsButton"
            iconName: "history"
            tip: qsTr("Versions")
            enabled: !bar.controller.waking
            onClicked: bar.controller.open("versions")
        }
        IconButton {
            id: menuButton
            objectName: "menuButton"
            visible: bar.controller.isOwner || bar.controller.canPropose
            iconName: "more_vert"
            tip: qsTr("Being menu")
            badge: bar.controller.pendingCount
            onClicked: bar.menuAsked()
        }
    }
}
