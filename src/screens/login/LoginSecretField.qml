import QtQuick
import Orvane.Ui

// A password field of the login forms: hidden text, no suggestions.
OrvaneTextField {
    echoMode: TextInput.Password
    passwordCharacter: "•"
    inputMethodHints: Qt.ImhSensitiveData | Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase
}
