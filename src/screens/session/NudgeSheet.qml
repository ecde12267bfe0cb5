import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Orvane.Ui
import Orvane.Screens

// The idle nudge's settings: on/off, how long the chat must sit idle, how
// many nudges in a row before it pauses, and what the nudge says. Every
// change is saved and re-arms the timer at once; a slider moved by the
// keyboard or the wheel is saved as surely as one dragged.
BottomSheet {
    id: sheet
    objectName: "nudgeSheet"
    title: qsTr("Nudge settings")

    required property NudgesController controller

    readonly property var intervals: [1, 5, 15, 30, 60, 120, 240, 480, 720, 1440]
    readonly property var caps: [1, 3, 5, 10, 0]

    property bool enabledChoice: false
    property int interval: 15
    property int cap: 3
    property bool loading: false

    // Starts from the service's current settings each time it opens.
    function load() {
        loading = true
        const settings = controller.settings()
        enabledChoice = settings.enabled
        interval = settings.interval
        cap = settings.max
        // A stored value that is not a choice puts the slider at its first stop.
        intervalSlider.value = Math.max(0, intervals.indexOf(interval))
        capSlider.value = Math.max(0, caps.indexOf(cap))
        textField.text = settings.text
        loading = false
    }

    function commit() {
        if (!loading)
            controller.commit(enabledChoice, interval, cap, textField.text)
    }

    ColumnLayout {
        width: parent.width
        spacing: 10

        RowLayout {
            Layout.topMargin: 4
            spacing: 10
            Icon { name: "schedule"; color: Theme.accent; size: 22 }
            Text {
                textFormat: Text.PlainText
                text: qsTr("Nudge settings")
                color: Theme.text
                font.pixelSize: 18
                font.weight: Font.DemiBold
            }
        }
        Text {
            Layout.fillWidth: true
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: Theme.muted
            font.pixelSize: 13
            text: qsTr("When you're sitting in the chat but not typing, the app can poke the being on a timer. Counter resets every time you type or speak; hits the cap → pauses until you tap Resume.")
        }
        OrvaneSwitch {
            id: enabledSwitch
            Layout.fillWidth: true
            text: qsTr("Nudge enabled")
            Accessible.name: text
            checked: sheet.enabledChoice
            onToggled: {
                sheet.enabledChoice = checked
                sheet.commit()
            }
        }
        Text {
            textFormat: Text.PlainText
            text: qsTr("Every:  %1").arg(sheet.controller.intervalLabel(sheet.interval))
            color: Theme.text
            font.pixelSize: 14
        }
        Slider {
            id: intervalSlider
            objectName: "intervalSlider"
            Layout.fillWidth: true
            from: 0
            to: sheet.intervals.length - 1
            stepSize: 1
            snapMode: Slider.SnapAlways
            Accessible.name: qsTr("Every %1").arg(sheet.controller.intervalLabel(sheet.interval))
            ToolTip.visible: pressed
            ToolTip.text: sheet.controller.intervalLabel(sheet.intervals[Math.round(value)])
            onMoved: {
                sheet.interval = sheet.intervals[Math.round(value)]
                // Keys and the wheel move without a press: save at once.
                if (!pressed)
                    sheet.commit()
            }
            onPressedChanged: if (!pressed) sheet.commit()
        }
        Text {
            textFormat: Text.PlainText
            text: qsTr("Stop after:  %1 in a row").arg(sheet.controller.capLabel(sheet.cap))
            color: Theme.text
            font.pixelSize: 14
        }
        Slider {
            id: capSlider
            objectName: "capSlider"
            Layout.fillWidth: true
            from: 0
            to: sheet.caps.length - 1
            stepSize: 1
            snapMode: Slider.SnapAlways
            Accessible.name: qsTr("Stop after %1 in a row").arg(sheet.controller.capLabel(sheet.cap))
            ToolTip.visible: pressed
            ToolTip.text: sheet.controller.capLabel(sheet.caps[Math.round(value)])
            onMoved: {
                sheet.cap = sheet.caps[Math.round(value)]
                if (!pressed)
                    sheet.commit()
            }
            onPressedChanged: if (!pressed) sheet.commit()
        }
        Text {
            textFormat: Text.PlainText
            text: qsTr("Nudge text:")
            color: Theme.text
            font.pixelSize: 14
        }
        TextArea {
            id: textField
            // Tab and Shift+Tab move on as in any form.
            Keys.onTabPressed: (event) => {
                textField.nextItemInFocusChain(true).forceActiveFocus(Qt.TabFocusReason)
                event.accepted = true
            }
            Keys.onBacktabPressed: (event) => {
                textField.nextItemInFocusChain(false).forceActiveFocus(Qt.BacktabFocusReason)
                event.accepted = true
            }
            objectName: "nudgeText"
            Layout.fillWidth: true
            Layout.minimumHeight: 2 * 22 + 24
            Layout.maximumHeight: 4 * 22 + 24
            placeholderText: qsTr("[NUDGE] (your prompt to the being)")
            placeholderTextColor: Theme.muted
            color: Theme.text
            wrapMode: TextEdit.Wrap
            textFormat: TextEdit.PlainText
            font.pixelSize: 14
            Accessible.name: qsTr("Nudge text")
            onTextChanged: sheet.commit()
            background: Rectangle {
                color: Theme.background
                radius: 10
                border.width: 1
                border.color: textField.activeFocus ? Theme.accent : Theme.hairline
            }
        }
        Button {
            id: closeButton
            Layout.alignment: Qt.AlignRight
            Layout.bottomMargin: 12
            text: qsTr("Close")
            flat: true
            Accessible.name: text
            onClicked: sheet.close()
            contentItem: Text { textFormat: Text.PlainText; text: closeButton.text; color: Theme.accent; font.pixelSize: 14; font.weight: Font.Bold }
            background: Item {}
        }
    }
}
