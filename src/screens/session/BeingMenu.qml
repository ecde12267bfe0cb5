import QtQuick
import Orvane.Ui
import Orvane.Screens

// The owner's menu of a being: what changes it, shares it or wipes it.
PopupMenu {
    id: menu
    required property SessionController controller
    objectName: "beingMenu"
    onTriggered: (value) => menu.controller.open(value)
    // What rewrites the being waits for the wake (an empty description
    // would be stored as the change) and for any other change to finish.
    MenuEntry { text: qsTr("Edit identity"); value: "edit"; iconName: "edit"; enabled: !menu.controller.waking && !menu.controller.admin.changing }
    MenuEntry { text: qsTr("Model"); value: "model"; iconName: "psychology"; enabled: !menu.controller.waking && !menu.controller.admin.changing }
    MenuEntry { text: qsTr("Files, assets & changes"); value: "assets"; iconName: "folder"; count: menu.controller.pendingCount }
    MenuEntry { text: qsTr("Fork new being"); value: "fork"; iconName: "fork_right"; enabled: !menu.controller.admin.changing }
    MenuEntry { text: qsTr("Share access"); value: "share"; iconName: "share" }
    MenuEntry { text: qsTr("Time capsule…"); value: "capsule"; iconName: "hourglass_empty"; enabled: !menu.controller.waking && !menu.controller.admin.changing }
    MenuEntry { text: qsTr("Clear conversation"); value: "clear"; iconName: "delete"; enabled: !menu.controller.busy && !menu.controller.admin.changing }
}
