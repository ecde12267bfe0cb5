import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Orvane.Ui
import Orvane.Screens

// The secure store in trouble, told once and in place: while start-up waits
// for a slow key ring, that it waits and what else the user can do; after a
// failure, what happened, what to do, the service's own words as a details
// line, a retry and the app's own encrypted file.
ColumnLayout {
    id: panel
    required property LoginController controller

    readonly property bool failed: controller.storeTrouble !== ""
    readonly property bool waiting: controller.storeWaiting && !failed

    visible: failed || waiting
    Layout.fillWidth: true
    spacing: 10

    component Sentence: Text {
        Layout.fillWidth: true
        textFormat: Text.PlainText
        wrapMode: Text.WordWrap
        horizontalAlignment: Text.AlignHCenter
        color: Theme.muted
        font.pixelSize: 13
        lineHeight: 1.2
    }

    Sentence {
        objectName: "storeWaitHeading"
        visible: panel.waiting
        text: qsTr("Waiting for the key ring…")
        color: Theme.text
        font.pixelSize: 15
        font.bold: true
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
    Sentence {
        visible: panel.waiting
        text: qsTr("Your desktop’s key ring has not answered yet. It may be asking for your password in another window.")
    }

    Sentence {
        objectName: "storeTroubleText"
        visible: panel.failed
        text: panel.controller.storeTrouble
        color: Theme.text
        font.pixelSize: 14
        Accessible.role: Accessible.AlertMessage
        Accessible.name: text
    }
    Sentence {
        objectName: "storeDetail"
        visible: panel.failed && panel.controller.storeDetail !== ""
        text: qsTr("Details: %1").arg(panel.controller.storeDetail)
        font.pixelSize: 11
    }

    PrimaryButton {
        objectName: "retryStoreButton"
        visible: panel.failed
        text: qsTr("TRY AGAIN")
        busy: panel.controller.busy
        Layout.topMargin: 4
        onClicked: panel.controller.retryStore()
    }

    Button {
        id: ownFile
        objectName: "ownFileButton"
        visible: panel.controller.canUseOwnFile && (panel.failed || panel.controller.storeChoiceShown)
        enabled: !panel.controller.busy
        text: qsTr("Use ORVANE’s own encrypted file")
        Layout.fillWidth: true
        topPadding: 12
        bottomPadding: 12
        Accessible.name: text
        onClicked: panel.controller.useOwnFile()
        contentItem: Text {
            textFormat: Text.PlainText
            text: ownFile.text
            color: ownFile.enabled ? Theme.accent : Theme.muted
            font.pixelSize: 14
            font.weight: Font.DemiBold
            horizontalAlignment: Text.AlignHCenter
        }
        background: Rectangle {
            radius: 10
            color: ownFile.down || ownFile.hovered ? Theme.surface : "transparent"
            border.width: ownFile.activeFocus ? 2 : 1
            border.color: Theme.accent
        }
    }
    Sentence {
        objectName: "ownFileMeaning"
        visible: ownFile.visible
        font.pixelSize: 12
        text: qsTr("ORVANE’s own file keeps your key in your profile folder, sealed with your password, as the key ring would. The app lock and a saved model key need a key ring and stay off. An account already in the key ring stays there; ORVANE won’t see it while it uses its own file.")
    }
    LoginLink {
        objectName: "keepWaitingLink"
        visible: panel.waiting && panel.controller.storeChoiceShown
        text: qsTr("Keep waiting")
        onClicked: panel.controller.keepWaiting()
    }
}
