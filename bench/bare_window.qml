import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// Four stock controls in a window of the app's size: the least a Qt Quick
// sign-in form costs.
ApplicationWindow {
    width: 412
    height: 892
    visible: false
    title: "bare"

    ColumnLayout {
        anchors.centerIn: parent
        width: parent.width - 64
        spacing: 16
        Label { text: "Create your account"; Layout.alignment: Qt.AlignHCenter }
        TextField { placeholderText: "nickname"; Layout.fillWidth: true }
        Switch { text: "Remember me" }
        Button { text: "ENTER"; Layout.fillWidth: true }
    }
}
