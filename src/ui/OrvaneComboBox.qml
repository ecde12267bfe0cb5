import QtQuick
import QtQuick.Controls.Basic
import Orvane.Ui

// The app's drop-down: a field in the app's colours (`fieldColor` behind
// the text) whose list opens on surface with the chosen entry in accent,
// never the style's light default.
ComboBox {
    id: control

    property color fieldColor: Theme.surface
    property int fontSize: 15

    implicitHeight: 48

    contentItem: Text {
        textFormat: Text.PlainText
        leftPadding: 14
        rightPadding: 36
        text: control.displayText
        color: control.enabled ? Theme.text : Theme.muted
        font.pixelSize: control.fontSize
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
    }

    indicator: Icon {
        x: control.width - width - 10
        y: (control.height - height) / 2
        name: control.popup.visible ? "arrow_drop_up" : "arrow_drop_down"
        size: 24
        color: Theme.accent
    }

    background: Rectangle {
        implicitHeight: control.implicitHeight
        color: control.fieldColor
        radius: 10
        border.width: control.visualFocus ? 2 : 1
        border.color: control.activeFocus ? Theme.accent : Theme.hairline
    }

    delegate: ItemDelegate {
        id: entry
        required property int index
        required property var modelData
        width: control.width
        highlighted: control.highlightedIndex === index
        contentItem: Text {
            textFormat: Text.PlainText
            text: entry.modelData
            color: entry.index === control.currentIndex ? Theme.accent : Theme.text
            font.pixelSize: control.fontSize
            font.weight: entry.index === control.currentIndex ? Font.DemiBold : Font.Normal
            verticalAlignment: Text.AlignVCenter
            elide: Text.ElideRight
        }
        background: Rectangle {
            color: entry.highlighted ? Theme.hairline : "transparent"
        }
        Accessible.name: entry.modelData
    }

    popup: Popup {
        y: control.height + 4
        width: control.width
        implicitHeight: Math.min(contentItem.implicitHeight + 2 * padding, 320)
        padding: 4
        contentItem: ListView {
            clip: true
            implicitHeight: contentHeight
            model: control.popup.visible ? control.delegateModel : null
            currentIndex: control.highlightedIndex
            ScrollIndicator.vertical: ScrollIndicator {}
        }
        background: Rectangle {
            color: Theme.surface
            radius: 10
            border.width: 1
            border.color: Theme.hairline
        }
    }
}
