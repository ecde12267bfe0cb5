import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import QtQuick.Window
import Orvane.Ui
import Orvane.Screens

// Talking out loud: the header, the two toggles, the conversation's pictures
// in a vertical pager, the being's and the user's circles, and the status line.
Rectangle {
    id: panel

    required property VoicePanel controller
    signal closeRequested()

    color: Theme.background
    readonly property real circle: Math.max(110, Math.min(170, width * 0.28))

    component Toggle: Rectangle {
        id: toggle
        property bool on
        property color tint
        property string iconOn
        property string iconOff
        property string label
        signal toggled()
        Layout.fillWidth: true
        implicitHeight: 48
        radius: 14
        opacity: enabled ? 1 : 0.45
        color: on ? Qt.rgba(tint.r, tint.g, tint.b, 0.16) : Theme.surface
        border.color: on ? tint : Theme.hairline
        Behavior on color { ColorAnimation { duration: 200 } }
        Behavior on border.color { ColorAnimation { duration: 200 } }
        Accessible.role: Accessible.CheckBox
        Accessible.checked: on
        Accessible.name: label
        Accessible.onPressAction: if (enabled) toggled()
        // Operable from the keyboard: Tab to it, Space or Enter to switch.
        activeFocusOnTab: enabled
        Keys.onSpacePressed: if (enabled) toggled()
        Keys.onReturnPressed: if (enabled) toggled()
        Keys.onEnterPressed: if (enabled) toggled()
        Rectangle {
            anchors.fill: parent
            anchors.margins: -3
            radius: parent.radius + 3
            color: "transparent"
            border.width: 2
            border.color: toggle.tint
            visible: toggle.activeFocus
        }
        RowLayout {
            anchors.centerIn: parent
            spacing: 8
            Icon { name: toggle.on ? toggle.iconOn : toggle.iconOff; color: toggle.on ? toggle.tint : Theme.muted; size: 20 }
            Label { text: toggle.label; textFormat: Text.PlainText; color: toggle.on ? toggle.tint : Theme.muted; font.bold: true }
        }
        TapHandler { enabled: toggle.enabled; onTapped: toggle.toggled() }
    }

    component Circle: ColumnLayout {
        id: orb
        property bool active
        property color tint
        property string iconName
        property string label
        signal tapped()
        spacing: 8
        Item {
            Layout.alignment: Qt.AlignHCenter
            implicitWidth: panel.circle
            implicitHeight: panel.circle
            // The glow: a soft halo that breathes while the circle is active.
            Rectangle {
                anchors.centerIn: parent
                width: parent.width + 28
                height: width
                radius: width / 2
                color: orb.tint
                visible: orb.active
                opacity: orb.active ? glow.value * 0.35 : 0
                QtObject { id: glow; property real value: 0.4 }
                SequentialAnimation {
                    running: orb.active
                    loops: Animation.Infinite
                    NumberAnimation { target: glow; property: "value"; from: 0.4; to: 0.7; duration: 1400; easing.type: Easing.InOutSine }
                    NumberAnimation { target: glow; property: "value"; from: 0.7; to: 0.4; duration: 1400; easing.type: Easing.InOutSine }
                }
            }
            Rectangle {
                anchors.centerIn: parent
                width: orb.active ? parent.width : parent.width * 0.9
                height: width
                radius: width / 2
                Behavior on width { NumberAnimation { duration: 400; easing.type: Easing.OutCubic } }
                color: Theme.surface
                border.width: 2
                border.color: orb.active ? Qt.rgba(orb.tint.r, orb.tint.g, orb.tint.b, 0.8) : Theme.hairline
                Icon {
                    anchors.centerIn: parent
                    name: orb.iconName
                    size: Math.round(panel.circle * 0.26)
                    color: orb.active ? orb.tint : Theme.muted
                }
            }
            TapHandler { onTapped: orb.tapped() }
            Accessible.role: Accessible.Button
            Accessible.name: orb.label
            Accessible.onPressAction: orb.tapped()
            activeFocusOnTab: true
            Keys.onSpacePressed: orb.tapped()
            Keys.onReturnPressed: orb.tapped()
            Keys.onEnterPressed: orb.tapped()
            Rectangle {
                anchors.centerIn: parent
                width: parent.width + 8
                height: width
                radius: width / 2
                color: "transparent"
                border.width: 2
                border.color: orb.tint
                visible: parent.activeFocus
            }
        }
        Label {
            Layout.alignment: Qt.AlignHCenter
            Layout.maximumWidth: panel.circle + 20
            text: orb.label
            textFormat: Text.PlainText
            elide: Text.ElideRight
            color: Theme.muted
        }
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 20
        spacing: 16

        RowLayout {
            Layout.fillWidth: true
            spacing: 10
            Icon { name: "graphic_eq"; color: Theme.accent; size: 24 }
            Label {
                objectName: "voiceTitle"
                Layout.fillWidth: true
                text: qsTr("Voice — %1").arg(panel.controller.name)
                textFormat: Text.PlainText
                elide: Text.ElideRight
                color: Theme.text
                font.pixelSize: 20
                font.bold: true
            }
            IconButton {
                objectName: "voiceClose"
                iconName: "close"
                tint: Theme.muted
                tip: qsTr("Close")
                onClicked: panel.closeRequested()
            }
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: 12
            Toggle {
                objectName: "speakToggle"
                on: panel.controller.speakReplies
                enabled: panel.controller.canSpeak
                tint: Theme.violet
                iconOn: "volume_up"
                iconOff: "volume_off"
                label: qsTr("Free speak")
                onToggled: panel.controller.toggleSpeak()
            }
            Toggle {
                objectName: "micToggle"
                on: !panel.controller.muted
                enabled: panel.controller.canListen
                tint: Theme.accent
                iconOn: "mic"
                iconOff: "mic_off"
                label: panel.controller.muted ? qsTr("Mic off") : qsTr("Mic on")
                onToggled: panel.controller.toggleMic()
            }
        }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true
            ListView {
                id: pager
                objectName: "voicePager"
                anchors.fill: parent
                clip: true
                visible: count > 0
                orientation: ListView.Vertical
                snapMode: ListView.SnapOneItem
                highlightRangeMode: ListView.StrictlyEnforceRange
                highlightMoveDuration: 240
                model: panel.controller.images
                onCurrentIndexChanged: if (currentIndex >= 0) panel.controller.page = currentIndex
                delegate: Item {
                    id: slide
                    required property string modelData
                    width: pager.width
                    height: pager.height
                    Image {
                        id: picture
                        anchors.centerIn: parent
                        width: Math.min(parent.width, implicitWidth > 0 ? parent.height * implicitWidth / Math.max(1, implicitHeight) : parent.width)
                        height: parent.height
                        fillMode: Image.PreserveAspectFit
                        asynchronous: true
                        source: "image://orvimg/" + encodeURIComponent(slide.modelData)
                        sourceSize.width: Math.round(pager.width * Screen.devicePixelRatio)
                        layer.enabled: status === Image.Ready
                        Accessible.role: Accessible.Graphic
                        Accessible.name: qsTr("Picture from the being")
                    }
                    Spinner {
                        anchors.centerIn: parent
                        width: 28
                        height: 28
                        visible: picture.status === Image.Loading
                        running: visible
                    }
                }
                Connections {
                    target: panel.controller
                    function onShowPage(page, animated) {
                        if (animated) {
                            pager.currentIndex = page
                        } else {
                            pager.positionViewAtIndex(page, ListView.Beginning)
                            pager.currentIndex = page
                        }
                    }
                }
                Component.onCompleted: {
                    positionViewAtIndex(panel.controller.page, ListView.Beginning)
                    currentIndex = panel.controller.page
                }
            }
            Rectangle {
                objectName: "pageCounter"
                visible: pager.count >= 2
                anchors.top: parent.top
                anchors.right: parent.right
                anchors.margins: 8
                radius: 10
                color: Qt.rgba(0, 0, 0, 0.55)
                implicitWidth: counter.implicitWidth + 16
                implicitHeight: counter.implicitHeight + 6
                Label {
                    id: counter
                    anchors.centerIn: parent
                    text: (panel.controller.page + 1) + " / " + pager.count
                    color: Theme.text
                    font.pixelSize: 12
                }
            }
        }

        RowLayout {
            Layout.fillWidth: true
            Item { Layout.fillWidth: true }
            Circle {
                objectName: "beingCircle"
                active: panel.controller.speaking || panel.controller.thinking
                tint: Theme.violet
                iconName: "psychology"
                label: panel.controller.name
                onTapped: panel.controller.beingTapped()
            }
            Item { Layout.fillWidth: true }
            Circle {
                objectName: "youCircle"
                active: panel.controller.listening
                tint: Theme.accent
                iconName: panel.controller.listening ? "mic" : "touch_app"
                label: qsTr("You")
                onTapped: panel.controller.pushToTalk()
            }
            Item { Layout.fillWidth: true }
        }

        Label {
            objectName: "voiceStatus"
            Layout.fillWidth: true
            Layout.bottomMargin: 8
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            textFormat: Text.PlainText
            text: panel.controller.status
            color: Theme.muted
        }
    }
}
