import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Orvane.Ui
import Orvane.Screens

// Fetching the Pollinations key through the browser: one button, then the
// progress line while the browser is out, or the reason it did not work.
Page {
    id: page
    objectName: "connectScreen"
    required property ConnectController controller

    background: Rectangle { color: Theme.background }

    header: ToolBar {
        background: Rectangle { color: Theme.background }
        implicitHeight: 56
        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 4
            anchors.rightMargin: 4
            spacing: 0
            IconButton {
                iconName: "arrow_back"
                tip: qsTr("Back")
                onClicked: page.controller.back()
            }
            Text {
                textFormat: Text.PlainText
                text: qsTr("Connect Pollinations")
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

    ColumnLayout {
        x: 20
        y: 20
        width: page.width - 40
        spacing: 16

        Text {
            textFormat: Text.PlainText
            objectName: "explanation"
            Layout.fillWidth: true
            text: qsTr("Tap CONNECT — your browser will open Pollinations' sign-in. After you authorize ORVANE, the browser hands the token back to this window automatically. No copy/paste.")
            color: Theme.muted
            font.pixelSize: 14
            wrapMode: Text.Wrap
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }

        PrimaryButton {
            objectName: "connectButton"
            text: qsTr("CONNECT POLLINATIONS")
            enabled: !page.controller.busy && page.controller.available
            Accessible.name: qsTr("Connect Pollinations")
            onClicked: page.controller.start()
        }

        Text {
            textFormat: Text.PlainText
            objectName: "unavailable"
            visible: !page.controller.available
            Layout.fillWidth: true
            text: qsTr("This build has no provider connection configured.")
            color: Theme.muted
            font.pixelSize: 14
            wrapMode: Text.Wrap
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }

        RowLayout {
            visible: page.controller.busy
            Layout.fillWidth: true
            spacing: 12
            Spinner {
                objectName: "connectBusy"
                implicitWidth: 24
                implicitHeight: 24
                Accessible.name: qsTr("Waiting for the browser")
            }
            Text {
                textFormat: Text.PlainText
                objectName: "status"
                Layout.fillWidth: true
                text: page.controller.status
                color: Theme.muted
                font.pixelSize: 14
                wrapMode: Text.Wrap
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }

        Text {
            textFormat: Text.PlainText
            objectName: "error"
            visible: page.controller.error.length > 0
            Layout.fillWidth: true
            text: page.controller.error
            color: Theme.danger
            font.pixelSize: 14
            wrapMode: Text.Wrap
            Accessible.role: Accessible.AlertMessage
            Accessible.name: text
        }
    }
}
