import QtQuick
import QtQuick.Layouts
import Orvane.Ui

// A section's caption on the settings page.
FieldLabel {
    Layout.topMargin: 18
    Layout.bottomMargin: 6
}
