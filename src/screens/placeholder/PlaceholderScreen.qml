import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Orvane.Ui
import Orvane.Screens

// A clearly titled page for a screen that is not built yet.
Page {
    id: page
    required property PlaceholderController controller

    background: Rectangle { color: Theme.background }

    header: ToolBar {
        background: Rectangle {
            color: Theme.background
            Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 1; color: Theme.hairline }
        }
        RowLayout {
            anchors.fill: parent
            BackButton {
                visible: page.controller.closable
                onClicked: page.controller.back()
            }
            Label {
                Layout.leftMargin: page.controller.closable ? 0 : 16
                textFormat: Text.PlainText
                text: page.controller.title
                color: Theme.text
                font.pixelSize: 18
                font.bold: true
                Layout.fillWidth: true
            }
        }
    }

    Label {
        textFormat: Text.PlainText
        anchors.centerIn: parent
        width: parent.width - 56
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.WordWrap
        color: Theme.muted
        text: page.controller.detail
    }
}
