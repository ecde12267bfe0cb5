import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Orvane.Ui
import Orvane.Screens

// Lending the device to the mesh: the framed explanation, the "Hold shards"
// switch with what the peer holds and says, the Wi-Fi rule, the storage cap
// and the way to throw the held shards away.
Page {
    id: page
    objectName: "meshBackupPage"
    required property MeshBackupController controller

    background: Rectangle { color: Theme.background }
    Keys.onEscapePressed: page.controller.back()

    header: ToolBar {
        background: Rectangle {
            color: Theme.background
            Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 1; color: Theme.hairline }
        }
        RowLayout {
            anchors.fill: parent
            spacing: 0
            IconButton { iconName: "arrow_back"; tip: qsTr("Back"); onClicked: page.controller.back() }
            Label {
                Layout.fillWidth: true
                Layout.leftMargin: 6
                textFormat: Text.PlainText
                text: qsTr("Be a peer")
                color: Theme.text
                font.pixelSize: 17
                font.bold: true
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
        }
    }

    // A card: surface, hairline frame (accent when lit), 12-pixel corners.
    component Card: Rectangle {
        property bool lit: false
        default property alias content: inner.data
        Layout.fillWidth: true
        implicitHeight: inner.implicitHeight + 28
        radius: 12
        color: Theme.surface
        border.width: lit ? 2 : 1
        border.color: lit ? Theme.accent : Theme.hairline
        ColumnLayout {
            id: inner
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.margins: 14
            spacing: 4
        }
    }

    component CardTitle: Text {
        Layout.fillWidth: true
        textFormat: Text.PlainText
        color: Theme.text
        font.pixelSize: 15
        font.weight: Font.DemiBold
        wrapMode: Text.Wrap
    }

    component Line: Text {
        Layout.fillWidth: true
        textFormat: Text.PlainText
        color: Theme.muted
        font.pixelSize: 12
        wrapMode: Text.Wrap
    }

    // A switch in the app's colours: an accent track when on, a dark one
    // with a muted knob when off, a light ring while it has keyboard focus.
    component PeerSwitch: Switch {
        id: sw
        padding: 4
        // No caption: the switch is as wide as its track.
        implicitWidth: implicitIndicatorWidth + leftPadding + rightPadding
        implicitHeight: implicitIndicatorHeight + topPadding + bottomPadding
        indicator: Rectangle {
            implicitWidth: 46
            implicitHeight: 26
            x: sw.leftPadding
            y: sw.topPadding + (sw.availableHeight - height) / 2
            radius: height / 2
            opacity: sw.enabled ? 1 : 0.45
            color: sw.checked ? Theme.accent : Theme.background
            border.width: sw.visualFocus ? 2 : 1
            border.color: sw.visualFocus ? Theme.text : sw.checked ? Theme.accent : Theme.muted
            Rectangle {
                width: 20
                height: 20
                radius: 10
                y: 3
                x: sw.checked ? parent.width - width - 3 : 3
                color: sw.checked ? Theme.background : Theme.muted
                Behavior on x { NumberAnimation { duration: 120 } }
            }
        }
        contentItem: Item {}
    }

    ScrollView {
        id: scroller
        anchors.fill: parent
        contentWidth: availableWidth

        ColumnLayout {
            x: 14
            y: 14
            width: scroller.availableWidth - 28
            spacing: 12

            Rectangle {
                objectName: "intro"
                Layout.fillWidth: true
                implicitHeight: introText.implicitHeight + 28
                radius: 12
                color: Theme.background
                border.width: 1
                border.color: Theme.hairline
                Text {
                    id: introText
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.top: parent.top
                    anchors.margins: 14
                    textFormat: Text.PlainText
                    text: page.controller.introText
                    // Lighter than the muted lines: it is the screen's main text.
                    color: Qt.rgba(Theme.text.r, Theme.text.g, Theme.text.b, 0.78)
                    font.pixelSize: 13
                    lineHeight: 1.15
                    wrapMode: Text.Wrap
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
            }

            Card {
                objectName: "holdCard"
                lit: page.controller.running
                RowLayout {
                    Layout.fillWidth: true
                    spacing: 12
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 3
                        CardTitle { text: qsTr("Hold shards") }
                        Text {
                            objectName: "holdingLine"
                            Layout.fillWidth: true
                            textFormat: Text.PlainText
                            text: page.controller.holdingLine
                            color: page.controller.running ? Theme.accent : Theme.muted
                            font.pixelSize: 13
                            wrapMode: Text.Wrap
                        }
                        Line {
                            objectName: "statusLine"
                            visible: text !== ""
                            text: page.controller.status
                            wrapMode: Text.NoWrap
                            elide: Text.ElideRight
                            maximumLineCount: 1
                        }
                    }
                    Item {
                        implicitWidth: holdSwitch.implicitWidth
                        implicitHeight: holdSwitch.implicitHeight
                        Layout.alignment: Qt.AlignTop
                        PeerSwitch {
                            id: holdSwitch
                            objectName: "holdSwitch"
                            anchors.centerIn: parent
                            checked: page.controller.switchOn
                            enabled: page.controller.switchEnabled
                            focus: true
                            Accessible.name: qsTr("Hold shards")
                            Accessible.description: page.controller.holdingLine
                            onToggled: {
                                const wanted = checked
                                checked = Qt.binding(() => page.controller.switchOn)
                                page.controller.setHold(wanted)
                            }
                        }
                        Spinner {
                            anchors.right: holdSwitch.left
                            anchors.rightMargin: 6
                            anchors.verticalCenter: holdSwitch.verticalCenter
                            width: 18
                            height: 18
                            visible: page.controller.toggling
                        }
                    }
                }
            }

            Card {
                objectName: "wifiCard"
                RowLayout {
                    Layout.fillWidth: true
                    spacing: 12
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 3
                        CardTitle { text: page.controller.wifiTitle }
                        Line { text: page.controller.wifiLine }
                    }
                    PeerSwitch {
                        id: wifiSwitch
                        objectName: "wifiSwitch"
                        checked: page.controller.wifiOnly
                        Accessible.name: page.controller.wifiTitle
                        Accessible.description: page.controller.wifiLine
                        onToggled: {
                            const wanted = checked
                            checked = Qt.binding(() => page.controller.wifiOnly)
                            page.controller.setWifiOnly(wanted)
                        }
                    }
                }
            }

            Card {
                objectName: "capCard"
                CardTitle { text: qsTr("Storage cap") }
                Line {
                    objectName: "capLine"
                    text: page.controller.capLine
                }
                RowLayout {
                    Layout.fillWidth: true
                    Layout.topMargin: 4
                    spacing: 10
                    Slider {
                        id: capSlider
                        objectName: "capSlider"
                        Layout.fillWidth: true
                        from: 256
                        to: 10240
                        stepSize: 256
                        snapMode: Slider.SnapAlways
                        value: page.controller.sliderMb
                        Accessible.name: qsTr("Storage cap %1 MB").arg(page.controller.maxMb)
                        onMoved: {
                            page.controller.previewCap(Math.round(value))
                            // Keys and the wheel move without a press: store at once.
                            if (!pressed)
                                page.controller.commitCap(Math.round(value))
                        }
                        onPressedChanged: if (!pressed) page.controller.commitCap(Math.round(value))
                        background: Rectangle {
                            x: capSlider.leftPadding
                            y: capSlider.topPadding + capSlider.availableHeight / 2 - height / 2
                            width: capSlider.availableWidth
                            height: 4
                            radius: 2
                            color: Qt.rgba(Theme.muted.r, Theme.muted.g, Theme.muted.b, 0.45)
                            Rectangle {
                                width: capSlider.visualPosition * parent.width
                                height: parent.height
                                radius: 2
                                color: Theme.accent
                            }
                        }
                        handle: Rectangle {
                            x: capSlider.leftPadding + capSlider.visualPosition * (capSlider.availableWidth - width)
                            y: capSlider.topPadding + capSlider.availableHeight / 2 - height / 2
                            width: 20
                            height: 20
                            radius: 10
                            color: Theme.accent
                            border.width: capSlider.visualFocus ? 2 : 0
                            border.color: Theme.text
                        }
                    }
                    Text {
                        objectName: "sliderLabel"
                        textFormat: Text.PlainText
                        text: qsTr("%1 MB").arg(page.controller.maxMb)
                        color: Theme.text
                        font.pixelSize: 13
                        horizontalAlignment: Text.AlignRight
                        // Wide enough for "10240 MB", so the slider does not jump.
                        Layout.preferredWidth: widest.implicitWidth
                        Text { id: widest; visible: false; text: qsTr("%1 MB").arg(10240); font.pixelSize: 13 }
                    }
                }
            }

            Button {
                id: clearButton
                objectName: "clearButton"
                Layout.fillWidth: true
                Layout.topMargin: 6
                text: qsTr("Clear held shards")
                enabled: page.controller.held > 0 && !page.controller.clearing
                flat: true
                topPadding: 12
                bottomPadding: 12
                Accessible.name: text
                Accessible.description: page.controller.holdingLine
                onClicked: clearDialog.open()
                contentItem: RowLayout {
                    spacing: 8
                    Item { Layout.fillWidth: true }
                    Icon {
                        name: "delete"
                        size: 20
                        color: clearButton.enabled ? Theme.danger : Theme.muted
                    }
                    Text {
                        textFormat: Text.PlainText
                        text: clearButton.text
                        color: clearButton.enabled ? Theme.danger : Theme.muted
                        font.pixelSize: 14
                        font.weight: Font.DemiBold
                    }
                    Item { Layout.fillWidth: true }
                }
                background: Rectangle {
                    radius: 10
                    color: clearButton.enabled && (clearButton.down || clearButton.hovered) ? Theme.dangerGround
                                                                                            : "transparent"
                    border.width: clearButton.activeFocus ? 2 : 1
                    border.color: clearButton.enabled ? Theme.danger : Theme.hairline
                }
            }

            Item { implicitHeight: 14 }
        }
    }

    OrvaneDialog {
        id: clearDialog
        objectName: "clearDialog"
        title: qsTr("Clear held shards?")
        yesText: qsTr("Delete")
        yesDanger: true
        onAccepted: page.controller.clearHeld()
        Text {
            Layout.fillWidth: true
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: Theme.muted
            font.pixelSize: 14
            text: page.controller.clearQuestion
        }
    }
}
