import QtQuick
import QtQuick.Layouts
import Orvane.Ui

// A resource's whole text.
BottomSheet {
    id: resourceSheet
    objectName: "resourceSheet"
    title: qsTr("Resource")
    property string summary: ""
    maxFraction: 0.92
    ColumnLayout {
        width: parent.width
        height: resourceSheet.hostHeight * 0.6
        spacing: 8
        Text {
            Layout.leftMargin: 20
            textFormat: Text.PlainText
            text: qsTr("Resource")
            color: Theme.text
            font.pixelSize: 18
            font.weight: Font.DemiBold
        }
        AssetsTextArea {
            Layout.leftMargin: 16
            Layout.rightMargin: 16
            Layout.fillHeight: true
            Layout.preferredHeight: -1
            readOnly: true
            text: resourceSheet.summary
            placeholderText: qsTr("Resource")
        }
        Item { Layout.preferredHeight: 8 }
    }
}
