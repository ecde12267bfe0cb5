import QtQuick
import QtQuick.Dialogs
import Orvane.Ui

// Asks for a file to open or a place to save one. Where the desktop draws
// file dialogs itself (its portal, NativeDialogs.files), that dialog is used:
// it follows the user's theme and knows their places. Elsewhere the app's own
// dark dialog stands in, rather than QtQuick's built-in light one.
//     FileChooser { id: picker; title: qsTr("Choose a picture"); nameFilters: [...]
//                   onAccepted: use(selectedFile) }
Item {
    id: chooser

    property string title
    // Save: the user names a new file (or picks one to replace).
    property bool saving: false
    property url currentFolder
    property var nameFilters: []
    // Added to a typed name that has no suffix of its own.
    property string defaultSuffix
    property url selectedFile

    signal accepted()
    signal rejected()

    // Which dialog answers the next open(): the own one where no native one
    // runs, or when `forceOwn` says so (tests, and a user who prefers it).
    property bool forceOwn: false
    readonly property bool usesOwn: forceOwn || !NativeDialogs.files

    function open() {
        if (chooser.usesOwn)
            own.open()
        else
            nativeDialog.open()
    }

    visible: false

    // Declared, it costs an object: the desktop's dialog is made on open().
    FileDialog {
        id: nativeDialog
        title: chooser.title
        fileMode: chooser.saving ? FileDialog.SaveFile : FileDialog.OpenFile
        currentFolder: chooser.currentFolder
        nameFilters: chooser.nameFilters
        defaultSuffix: chooser.defaultSuffix
        onAccepted: {
            chooser.selectedFile = selectedFile
            chooser.accepted()
        }
        onRejected: chooser.rejected()
    }

    OwnFileDialog {
        id: own
        objectName: "ownFileDialog"
        title: chooser.title
        saving: chooser.saving
        startFolder: chooser.currentFolder
        nameFilters: chooser.nameFilters
        defaultSuffix: chooser.defaultSuffix
        onChosen: (file) => {
            chooser.selectedFile = file
            chooser.accepted()
        }
        onRejected: chooser.rejected()
    }
}
