// Input for check_i18n_test.py: every line marked "flagged" must be reported
// by scripts/check-i18n, and no other line.
import QtQuick
import QtQuick.Controls

Item {
    property bool ok: true
    property string mode: "open"
    property int count: 2

    Text { text: "Saved" } // flagged
    Text {
        text: "Saved" // flagged
        Accessible.name: qsTr("Saved")
        Accessible.description: ok ? qsTr("Saved") : "Failed" // flagged
    }
    Button {
        text: ok ? qsTr("Saved")
                 : "Failed" // flagged
        ToolTip.text: "Save the file" // flagged
        Accessible.name: "Files (" + count + ")" // flagged
    }
    TextField { placeholderText: "e.g. notes.md"; color: "white" } // flagged
    Label {
        property string yesText: "Delete" // flagged
        title: mode === "open" ? qsTr("Open", "verb") : qsTr("Closed")
        text: qsTr("Fork from #%1").arg(count)
        subtitle: "·"
    }
    Repeater {
        model: [{ label: "PING", mode: "ping" }] // flagged
    }
    Text { text: "ORVANE" } // i18n: keep (the brand)
    Text { objectName: "savedText"; text: qsTr("Saved") }
    function show() { Toasts.toast(root, "Saved") } // flagged
    function clear() { label.text = ""; label.text = "Cleared" } // flagged
    function same() { return mode == "open" }
    readonly property var headings: ({
        "signup": "Create your account", // flagged
        "unlock": qsTr("Welcome back")
    })
    property string day: Qt.formatDate(new Date(), "MMM d, yyyy")
    Component.onCompleted: console.log("loaded the planted file")
    // text: "a comment is not a text"
}
