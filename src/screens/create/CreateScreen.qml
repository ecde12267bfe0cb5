import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Orvane.Ui
import Orvane.Screens

// The form for a new being: id, name, core identity, three personality
// values and the create button.
Page {
    id: page
    objectName: "createScreen"
    required property CreateController controller

    background: Rectangle { color: Theme.background }

    // The keyboard starts in the first field.
    Component.onCompleted: beingIdField.forceActiveFocus()
    StackView.onActivated: if (!beingIdField.activeFocus) beingIdField.forceActiveFocus()

    component Stat: ColumnLayout {
        id: stat
        property string label
        property real value
        signal moved(real value)
        Layout.fillWidth: true
        spacing: 0
        RowLayout {
            Layout.fillWidth: true
            Text {
                textFormat: Text.PlainText
                text: stat.label
                color: Theme.text
                font.pixelSize: 15
                Layout.fillWidth: true
            }
            Text {
                textFormat: Text.PlainText
                objectName: "statValue"
                text: Math.round(stat.value)
                color: Theme.accent
                font.pixelSize: 15
                font.weight: Font.Bold
            }
        }
        Slider {
            id: slider
            Layout.fillWidth: true
            from: 0
            to: 20
            stepSize: 1
            snapMode: Slider.SnapAlways
            value: stat.value
            Accessible.name: stat.label
            onMoved: stat.moved(value)
            background: Item {
                x: slider.leftPadding
                y: slider.topPadding + slider.availableHeight / 2 - height / 2
                implicitWidth: 200
                implicitHeight: 4
                width: slider.availableWidth
                height: 4
                Rectangle { anchors.fill: parent; radius: 2; color: Theme.hairline }
                Rectangle {
                    width: slider.visualPosition * parent.width
                    height: parent.height
                    radius: 2
                    color: Theme.accent
                }
            }
            handle: Rectangle {
                x: slider.leftPadding + slider.visualPosition * (slider.availableWidth - width)
                y: slider.topPadding + slider.availableHeight / 2 - height / 2
                implicitWidth: 20
                implicitHeight: 20
                radius: 10
                color: Theme.accent
                // Pressed, a soft halo; reached by Tab, a ring in the text colour.
                border.width: slider.pressed || slider.visualFocus ? 3 : 0
                border.color: slider.visualFocus ? Theme.text
                                                 : Qt.rgba(Theme.accent.r, Theme.accent.g, Theme.accent.b, 0.3)
            }
        }
    }

    header: ToolBar {
        background: Rectangle { color: Theme.background }
        implicitHeight: 56
        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 4
            spacing: 0
            BackButton {
                tint: Theme.accent
                onClicked: page.controller.back()
            }
            Text {
                textFormat: Text.PlainText
                text: qsTr("New being")
                color: Theme.text
                font.pixelSize: 20
                font.weight: Font.DemiBold
                Layout.fillWidth: true
                Layout.leftMargin: 4
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
        }
    }

    Flickable {
        id: scroller
        anchors.fill: parent
        contentWidth: width
        contentHeight: form.implicitHeight + 48

        // The control the keyboard moves to scrolls into view.
        Connections {
            target: page.Window.window
            function onActiveFocusItemChanged() {
                const item = page.Window.activeFocusItem
                let inside = item
                while (inside && inside !== form)
                    inside = inside.parent
                if (!inside)
                    return
                const top = item.mapToItem(scroller.contentItem, 0, 0).y - 12
                const bottom = top + item.height + 24
                if (top < scroller.contentY)
                    scroller.contentY = Math.max(0, top)
                else if (bottom > scroller.contentY + scroller.height)
                    scroller.contentY = Math.min(scroller.contentHeight - scroller.height, bottom - scroller.height)
            }
        }
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        ColumnLayout {
            id: form
            x: 20
            y: 12
            width: parent.width - 40
            spacing: 8

            FieldLabel { text: qsTr("BEING ID (its handle, lowercase)") }
            OrvaneTextField {
                id: beingIdField
                objectName: "beingId"
                Layout.fillWidth: true
                placeholderText: qsTr("e.g. atlas")
                Accessible.name: qsTr("Being id")
                inputMethodHints: Qt.ImhNoAutoUppercase | Qt.ImhNoPredictiveText
                text: page.controller.beingId
                onTextEdited: page.controller.beingId = text
            }

            FieldLabel { text: qsTr("NAME"); Layout.topMargin: 10 }
            OrvaneTextField {
                objectName: "name"
                Layout.fillWidth: true
                placeholderText: qsTr("e.g. Atlas")
                Accessible.name: qsTr("Name")
                text: page.controller.name
                onTextEdited: page.controller.name = text
            }

            FieldLabel { text: qsTr("CORE IDENTITY (who they always are)"); Layout.topMargin: 10 }
            ScrollView {
                id: identityScroll
                Layout.fillWidth: true
                // Four lines at rest, growing with the text up to ten.
                readonly property real lineHeight: identity.font.pixelSize * 1.35
                Layout.preferredHeight: Math.max(4 * lineHeight, Math.min(10 * lineHeight, identity.contentHeight))
                    + identity.topPadding + identity.bottomPadding
                TextArea {
                    id: identity
                    // Tab and Shift+Tab move on as in any form.
                    Keys.onTabPressed: (event) => {
                        identity.nextItemInFocusChain(true).forceActiveFocus(Qt.TabFocusReason)
                        event.accepted = true
                    }
                    Keys.onBacktabPressed: (event) => {
                        identity.nextItemInFocusChain(false).forceActiveFocus(Qt.BacktabFocusReason)
                        event.accepted = true
                    }
                    objectName: "coreIdentity"
                    placeholderText: qsTr("I am … — the irreducible self that never drops.")
                    placeholderTextColor: Theme.muted
                    color: Theme.text
                    selectionColor: Theme.accent
                    selectedTextColor: Theme.onAccent
                    font.pixelSize: 16
                    wrapMode: TextArea.Wrap
                    leftPadding: 16
                    rightPadding: 16
                    topPadding: 14
                    bottomPadding: 14
                    Accessible.name: qsTr("Core identity")
                    text: page.controller.coreIdentity
                    onTextChanged: if (text !== page.controller.coreIdentity) page.controller.coreIdentity = text
                    background: Rectangle {
                        radius: 10
                        color: Theme.surface
                        border.width: 1
                        border.color: identity.activeFocus ? Theme.accent : Theme.hairline
                    }
                }
            }

            Item { implicitHeight: 10 }
            Stat {
                label: qsTr("Focus")
                value: page.controller.focus
                onMoved: (v) => page.controller.focus = v
            }
            Stat {
                label: qsTr("Warmth")
                value: page.controller.warmth
                onMoved: (v) => page.controller.warmth = v
            }
            Stat {
                label: qsTr("Openness")
                value: page.controller.openness
                onMoved: (v) => page.controller.openness = v
            }

            PrimaryButton {
                objectName: "createButton"
                Layout.topMargin: 18
                text: qsTr("CREATE BEING")
                busy: page.controller.saving
                onClicked: page.controller.save()
            }
        }
    }
}
