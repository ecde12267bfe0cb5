import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Orvane.Ui

// The first screen: the title and the tagline, centred. The login forms will
// take their place under the tagline.
Page {
    id: screen
    objectName: "homeScreen"

    background: Rectangle {
        color: Theme.background
    }

    Flickable {
        anchors.fill: parent
        contentWidth: width
        contentHeight: Math.max(height, column.implicitHeight + 2 * 28)
        boundsBehavior: Flickable.StopAtBounds

        ColumnLayout {
            id: column
            x: 28
            width: parent.width - 2 * 28
            y: Math.max(28, (screen.height - implicitHeight) / 2)
            spacing: 6

            GradientTitle {
                objectName: "title"
                Layout.alignment: Qt.AlignHCenter
                text: "ORVANE" // i18n: keep (the brand)
                size: 46
                letterSpacing: 10
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
            Text {
                textFormat: Text.PlainText
                objectName: "tagline"
                Layout.alignment: Qt.AlignHCenter
                text: qsTr("Beings that don't die")
                color: Theme.muted
                font.pixelSize: 12
                font.letterSpacing: 3
            }
        }
    }
}
