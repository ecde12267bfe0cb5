import QtQuick
import QtQuick.Layouts
import Orvane.Ui
import Orvane.Screens

// A new resource: text to carry, or a web address the node fetches.
OrvaneDialog {
    id: resourceDialog
    objectName: "resourceDialog"
    required property ResourcesController controller
    title: qsTr("Add a resource")
    yesText: qsTr("Add")
    yesEnabled: resourceText.text.trim() !== "" || resourceUrl.text.trim() !== ""
    property string reason: ""
    onAboutToShow: { reason = ""; resourceTitle.text = ""; resourceText.text = ""; resourceUrl.text = "" }
    // The dialog stays open with the reason when the input will not do.
    function acceptCheck() {
        reason = resourceDialog.controller.addResource(resourceTitle.text, resourceText.text, resourceUrl.text)
        return reason === ""
    }
    onRejected: reason = ""
    OrvaneTextField {
        id: resourceTitle
        Layout.fillWidth: true
        placeholderText: qsTr("title (optional)")
        Accessible.name: qsTr("title (optional)")
    }
    AssetsTextArea { id: resourceText; placeholderText: qsTr("text they should carry"); minLines: 4; maxLines: 10 }
    RowLayout {
        Layout.fillWidth: true
        spacing: 10
        Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: Theme.hairline }
        Text { textFormat: Text.PlainText; text: qsTr("or"); color: Theme.muted; font.pixelSize: 12 }
        Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: Theme.hairline }
    }
    OrvaneTextField {
        id: resourceUrl
        Layout.fillWidth: true
        placeholderText: qsTr("paste a URL — the node fetches & cleans it")
        Accessible.name: qsTr("URL")
        inputMethodHints: Qt.ImhUrlCharactersOnly | Qt.ImhNoAutoUppercase
        onTextChanged: resourceDialog.reason = ""
    }
    AssetsReason { text: resourceDialog.reason }
}
