import QtQuick
import QtQuick.Layouts
import Orvane.Ui

// A password field of a settings dialog.
OrvaneTextField {
    Layout.fillWidth: true
    echoMode: TextInput.Password
    passwordCharacter: "•"
    Accessible.name: placeholderText
}
