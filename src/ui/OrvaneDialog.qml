import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Orvane.Ui

// The app's question dialog: a title, any content, and two text buttons,
// "Cancel" (no) and a yes button that may wait for the content to be valid
// and may be drawn in the danger colour. Esc and a tap outside answer no;
// Enter answers yes from anywhere but a button (which presses itself) or a
// multi-line field (where it breaks the line).
//     OrvaneDialog { title: "Model"; yesText: "Set"; onAccepted: ...; Text { ... } }
Dialog {
    id: dialog

    property string yesText: qsTr("OK")
    property bool yesEnabled: true
    property bool yesDanger: false
    // The yes button's colour when it is neither disabled nor dangerous.
    property color yesColor: Theme.accent
    // Asked before the yes button accepts; a dialog whose content can be
    // wrong declares its own, returning false to stay open (it shows why on
    // its own).
    function acceptCheck() { return true }
    // Yes, when it can be given: the keyboard's way to the yes button.
    function acceptByKey() {
        if (dialog.opened && dialog.yesEnabled && yesButton.enabled && dialog.acceptCheck())
            dialog.accept()
    }
    default property alias content: body.data

    parent: Overlay.overlay
    anchors.centerIn: parent
    width: Math.min((parent ? parent.width : 400) - 48, 400)
    modal: true
    focus: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside

    background: Rectangle {
        color: Theme.surface
        radius: 16
        border.width: 1
        border.color: Theme.hairline
    }
    header: Text {
        textFormat: Text.PlainText
        text: dialog.title
        Accessible.role: Accessible.Heading
        Accessible.name: text
        color: Theme.text
        font.pixelSize: 18
        font.weight: Font.DemiBold
        wrapMode: Text.Wrap
        leftPadding: 24
        rightPadding: 24
        topPadding: 22
    }

    // A dialog whose own handler gave no field the keyboard keeps it on its
    // body, so Enter and Escape reach it (after that handler: callLater).
    onOpened: Qt.callLater(dialog.keepKeys)
    function keepKeys() {
        let item = body.Window.activeFocusItem
        while (item && item !== body && item !== dialog.footer)
            item = item.parent
        if (!item && dialog.opened)
            body.forceActiveFocus()
    }

    contentItem: ColumnLayout {
        id: body
        spacing: 14
        // Enter that no field took (a single-line field passes it on).
        Keys.onReturnPressed: (event) => { event.accepted = true; dialog.acceptByKey() }
        Keys.onEnterPressed: (event) => { event.accepted = true; dialog.acceptByKey() }
    }

    // "Cancel" first, the answer last, on every platform.
    footer: RowLayout {
        spacing: 4
        Item { Layout.fillWidth: true }
        Button {
            id: noButton
            text: qsTr("Cancel")
            flat: true
            Accessible.name: text
            onClicked: dialog.reject()
            Keys.onReturnPressed: (event) => { event.accepted = true; dialog.reject() }
            Keys.onEnterPressed: (event) => { event.accepted = true; dialog.reject() }
            contentItem: Text { textFormat: Text.PlainText; text: noButton.text; color: Theme.muted; font.pixelSize: 14; font.weight: Font.Medium }
            background: Rectangle {
                color: "transparent"
                radius: 8
                border.width: noButton.visualFocus ? 2 : 0
                border.color: Theme.accent
            }
        }
        Button {
            id: yesButton
            objectName: "dialogYes"
            Layout.rightMargin: 12
            Layout.bottomMargin: 8
            text: dialog.yesText
            flat: true
            enabled: dialog.yesEnabled
            Accessible.name: text
            onClicked: if (dialog.acceptCheck()) dialog.accept()
            Keys.onReturnPressed: (event) => { event.accepted = true; if (yesButton.enabled) yesButton.clicked() }
            Keys.onEnterPressed: (event) => { event.accepted = true; if (yesButton.enabled) yesButton.clicked() }
            contentItem: Text {
                textFormat: Text.PlainText
                text: yesButton.text
                color: !yesButton.enabled ? Theme.muted : dialog.yesDanger ? Theme.danger : dialog.yesColor
                font.pixelSize: 14
                font.weight: Font.Bold
            }
            background: Rectangle {
                color: "transparent"
                radius: 8
                border.width: yesButton.visualFocus ? 2 : 0
                border.color: Theme.accent
            }
        }
    }
}
