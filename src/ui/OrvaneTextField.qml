import QtQuick
import QtQuick.Controls.Basic
import Orvane.Ui

// A single-line field in the shared look: filled with the surface colour,
// the hint (placeholderText) in muted as its only caption, a 1-pixel outline
// with 10-pixel corners that is the hairline when idle and the accent when
// focused.
TextField {
    id: field

    color: Theme.text
    placeholderTextColor: Theme.muted
    selectionColor: Theme.accent
    selectedTextColor: Theme.onAccent
    font.pixelSize: 16
    leftPadding: 16
    rightPadding: 16
    topPadding: 14
    bottomPadding: 14

    Accessible.name: placeholderText

    background: Rectangle {
        implicitHeight: 48
        implicitWidth: 200
        radius: 10
        color: Theme.surface
        border.width: 1
        border.color: field.activeFocus ? Theme.accent : Theme.hairline
    }
}
