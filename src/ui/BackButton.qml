import QtQuick
import Orvane.Ui

// The back arrow at the left end of a page header, which closes the page.
IconButton {
    tip: qsTr("Back")
    iconName: "arrow_back"
    tint: Theme.text
}
