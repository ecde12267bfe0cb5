import QtQuick
import QtQuick.Layouts
import Orvane.Ui

// The question before a sign-in or an import replaces what this device
// holds: asked above its answers, so it is read first.
ColumnLayout {
    id: question
    property string text
    property bool busy
    signal replace()
    signal keep()

    Layout.fillWidth: true
    spacing: 4
    Text {
        objectName: "replaceQuestion"
        textFormat: Text.PlainText
        text: question.text
        color: Theme.danger
        font.pixelSize: 13
        wrapMode: Text.WordWrap
        horizontalAlignment: Text.AlignHCenter
        Layout.fillWidth: true
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
    PrimaryButton {
        objectName: "replaceAnywayButton"
        text: qsTr("REPLACE IT")
        busy: question.busy
        Layout.fillWidth: true
        Layout.topMargin: 4
        onClicked: question.replace()
    }
    LoginLink {
        objectName: "keepIdentityButton"
        text: qsTr("Keep this device's identity")
        onClicked: question.keep()
    }
}
