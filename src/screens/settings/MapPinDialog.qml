import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Orvane.Ui
import Orvane.Screens

// Whether the user's pin shows on the public network map, and its label.
// The page reads the stored opt-in before it opens.
OrvaneDialog {
    id: dialog
    objectName: "mapDialog"
    required property SettingsController controller

    title: qsTr("Show me on the network map")
    yesText: qsTr("Save")
    property string error: ""
    onAboutToShow: error = ""
    Connections {
        target: dialog.controller
        function onMapChanged() {
            pinSwitch.checked = dialog.controller.mapEnabled
            mapLabelField.text = dialog.controller.mapLabel
        }
    }
    function acceptCheck() {
        error = dialog.controller.saveMapOptIn(pinSwitch.checked, mapLabelField.text)
        return error === ""
    }
    SettingsNote { text: qsTr("Drops a pin on %1 near your city (rough lat/lon only — the node never stores your IP). Flip it off and the pin decays within ~5 minutes.").arg(dialog.controller.mapSite) }
    OrvaneSwitch {
        id: pinSwitch
        text: qsTr("Show my pin")
        Accessible.name: text
    }
    OrvaneTextField {
        id: mapLabelField
        Layout.fillWidth: true
        enabled: pinSwitch.checked
        placeholderText: qsTr("map label (what hovering my pin shows)")
        Accessible.name: qsTr("map label")
    }
    SettingsErrorLine { text: dialog.error }
}
