import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Orvane.Ui

// A plain-text area that grows with its text between `minLines` and
// `maxLines`, then scrolls.
ScrollView {
    id: area
    property alias text: field.text
    property alias placeholderText: field.placeholderText
    property int minLines: 4
    property int maxLines: 10
    property bool readOnly: false
    readonly property alias field: field
    Layout.fillWidth: true
    Layout.preferredHeight: Math.min(Math.max(field.implicitHeight, minLines * 21 + 24), maxLines * 21 + 24)
    TextArea {
        id: field
        // Tab moves on as in any form; Ctrl+Tab types a tab into the file.
        Keys.onTabPressed: (event) => {
            if (event.modifiers & Qt.ControlModifier)
                field.insert(field.cursorPosition, "\t")
            else
                field.nextItemInFocusChain(true).forceActiveFocus(Qt.TabFocusReason)
            event.accepted = true
        }
        Keys.onBacktabPressed: (event) => {
            field.nextItemInFocusChain(false).forceActiveFocus(Qt.BacktabFocusReason)
            event.accepted = true
        }
        placeholderTextColor: Theme.muted
        color: Theme.text
        wrapMode: TextEdit.Wrap
        textFormat: TextEdit.PlainText
        font.pixelSize: 15
        readOnly: area.readOnly
        selectByMouse: true
        Accessible.name: placeholderText
        background: Rectangle {
            color: Theme.background
            radius: 10
            border.width: 1
            border.color: field.activeFocus ? Theme.accent : Theme.hairline
        }
    }
}
