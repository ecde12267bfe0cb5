import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Orvane.Ui
import Orvane.Screens

// The input line under the conversation: a field that grows to four lines,
// Enter to send and Shift+Enter for a new line, and the send button; or,
// once the node refused the user a turn, the sentence that says why.
Rectangle {
    id: inputStrip
    objectName: "inputStrip"
    required property SessionController controller
    // Asked to send what is typed.
    signal sendAsked()
    // The page keys, and Home and End with Ctrl, scroll the conversation.
    signal scrollAsked(int key)
    property alias text: input.text
    function clear() { input.clear() }
    function takeFocus() { input.forceActiveFocus() }
    readonly property bool refused: inputStrip.controller.talkRefused !== ""
    implicitHeight: (refused ? refusedNote.implicitHeight : inputRow.implicitHeight) + 20
    color: Theme.surface
    Rectangle { width: parent.width; height: 1; color: Theme.hairline }

    // The node keeps talking to the owner: the line says so, once.
    Text {
        id: refusedNote
        objectName: "talkRefusedNote"
        visible: inputStrip.refused
        anchors.fill: parent
        anchors.margins: 10
        verticalAlignment: Text.AlignVCenter
        horizontalAlignment: Text.AlignHCenter
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        text: inputStrip.controller.talkRefused
        color: Theme.muted
        font.pixelSize: 14
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }

    RowLayout {
        id: inputRow
        visible: !inputStrip.refused
        anchors.fill: parent
        anchors.margins: 10
        spacing: 8

        Rectangle {
            Layout.fillWidth: true
            implicitHeight: Math.min(input.implicitHeight, input.fourLines) + 4
            radius: 22
            color: Theme.background

            ScrollView {
                anchors.fill: parent
                anchors.leftMargin: 12
                anchors.rightMargin: 12
                TextArea {
                    id: input
                    objectName: "input"
                    readonly property real fourLines: 4 * font.pixelSize * 1.35 + topPadding + bottomPadding
                    placeholderText: qsTr("Say something…")
                    placeholderTextColor: Theme.muted
                    color: Theme.text
                    wrapMode: TextEdit.Wrap
                    textFormat: TextEdit.PlainText
                    font.pixelSize: 15
                    topPadding: 12
                    bottomPadding: 12
                    background: null
                    inputMethodHints: Qt.ImhNone
                    Accessible.name: qsTr("Message")
                    focus: true

                    // Enter sends; Shift+Enter breaks the line. An
                    // input method still composing a word keeps its Enter.
                    // Tab leaves the field like any other; Ctrl+Tab
                    // types a tab.
                    Keys.onTabPressed: (event) => {
                        if (event.modifiers & Qt.ControlModifier) {
                            input.insert(input.cursorPosition, "\t")
                        } else {
                            input.nextItemInFocusChain(true).forceActiveFocus(Qt.TabFocusReason)
                        }
                        event.accepted = true
                    }
                    Keys.onBacktabPressed: (event) => {
                        input.nextItemInFocusChain(false).forceActiveFocus(Qt.BacktabFocusReason)
                        event.accepted = true
                    }
                    Keys.onPressed: (event) => {
                        // Home and End move the cursor here; with
                        // Ctrl, and the page keys, they scroll the
                        // conversation.
                        if (event.key === Qt.Key_PageUp || event.key === Qt.Key_PageDown
                                || ((event.key === Qt.Key_Home || event.key === Qt.Key_End)
                                    && (event.modifiers & Qt.ControlModifier))) {
                            inputStrip.scrollAsked(event.key)
                            event.accepted = true
                            return
                        }
                        if ((event.key === Qt.Key_Return || event.key === Qt.Key_Enter)
                                && !input.inputMethodComposing
                                && !(event.modifiers & (Qt.ShiftModifier | Qt.ControlModifier
                                                        | Qt.AltModifier | Qt.MetaModifier))) {
                            event.accepted = true
                            inputStrip.sendAsked()
                        }
                    }
                }
            }
            // A tap anywhere on the field's area gives it the keyboard.
            TapHandler { onTapped: input.forceActiveFocus() }
        }

        RoundButton {
            objectName: "sendButton"
            implicitWidth: 46
            implicitHeight: 46
            enabled: !inputStrip.controller.busy
            Accessible.name: qsTr("Send")
            ToolTip.text: qsTr("Send")
            ToolTip.visible: hovered
            ToolTip.delay: 400
            onClicked: inputStrip.sendAsked()
            background: Rectangle {
                radius: width / 2
                color: Theme.accent
                opacity: parent.enabled ? 1 : 0.4
            }
            contentItem: Item {
                Icon {
                    anchors.centerIn: parent
                    name: "arrow_upward"
                    color: Theme.onAccent
                    size: 24
                }
            }
        }
    }
}
