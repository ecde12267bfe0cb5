import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Orvane.Ui

// The app's question dialog: a title, any content, and two text buttons,
// "Cancel" (no) and a yes button that may wait for the content to be valid
// and may be drawn in the danger colour. Esc and a tap outside answer no.
//     OrvaneDialog { title: "Model"; yesText: "Set"; onAccepted: ...; Text { ... } }
Dialog {
    id: dialog

    property string yesText: "OK"
    property bool yesEnabled: true
    property bool yesDanger: false
    // The yes button's colour when it is neither disabled nor dangerous.
    property color yesColor: Theme.accent
    // Asked before the yes button accepts; a dialog whose content can be
    // wrong declares its own, returning false to stay open (it shows why on
    // its own).
    function acceptCheck() { return true }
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

    contentItem: ColumnLayout {
        id: body
        spacing: 14
    }

    // "Cancel" first, the answer last, on every platform.
    footer: RowLayout {
        spacing: 4
        Item { Layout.fillWidth: true }
        Button {
            id: noButton
            text: "Cancel"
            flat: true
            Accessible.name: text
            onClicked: dialog.reject()
            contentItem: Text { textFormat: Text.PlainText; text: noButton.text; color: Theme.muted; font.pixelSize: 14; font.weight: Font.Medium }
            background: Item {}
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
            contentItem: Text {
                textFormat: Text.PlainText
                text: yesButton.text
                color: !yesButton.enabled ? Theme.muted : dialog.yesDanger ? Theme.danger : dialog.yesColor
                font.pixelSize: 14
                font.weight: Font.Bold
            }
            background: Item {}
        }
    }
}
