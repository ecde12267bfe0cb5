import QtQuick
import Orvane.Ui
import Orvane.Screens

// The media player over the files page, open while the controller plays a
// file. Its view is made afresh for each file, with its controller from the
// start (the view hands over its picture area and starts playing as it
// completes).
BottomSheet {
    id: mediaSheet
    objectName: "mediaSheet"
    required property FilesController controller
    title: qsTr("Media")
    maxFraction: 1
    onClosed: mediaSheet.controller.closeMedia()
    Loader {
        id: mediaLoader
        width: parent.width
        onLoaded: (mediaLoader.item as MediaSheet).closeRequested.connect(() => mediaSheet.close())
    }
    Connections {
        target: mediaSheet.controller
        function onMediaChanged() {
            if (mediaSheet.controller.media !== null) {
                mediaLoader.setSource("MediaSheet.qml", { sheet: mediaSheet.controller.media })
                mediaSheet.open()
            } else {
                mediaSheet.close()
                mediaLoader.source = ""
            }
        }
    }
}
