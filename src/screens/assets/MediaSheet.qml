import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import QtMultimedia
import Orvane.Ui
import Orvane.Screens

// The media player's content, for a BottomSheet: a header with the file's
// name and a close button, then the picture (video) or a sound-wave mark
// (audio), a scrub bar, the elapsed and total times and a play/pause button.
// An error replaces everything below the header with its text.
//
// It starts playing as soon as it appears (after handing its picture area to
// the player). Whoever hosts it closes the controller when the sheet goes:
//     BottomSheet { onClosed: player.sheet.close()
//                   MediaSheet { id: player; sheet: controller; onCloseRequested: parent.close() } }
// Keys: Space plays or pauses, Left and Right move 5 s, Esc closes.
FocusScope {
    id: view
    objectName: "mediaSheet"

    // The controller (C++ MediaSheet, MediaSheetController in QML).
    property MediaSheetController sheet
    // The picture is never taller than this.
    property real maxPictureHeight: 360
    signal closeRequested()

    readonly property bool failed: sheet !== null && sheet !== undefined && sheet.error.length > 0
    readonly property bool ready: sheet !== null && sheet !== undefined && sheet.ready && !failed
    readonly property real length: sheet ? sheet.duration : 0
    readonly property int stepMs: 5000

    width: parent ? parent.width : 360
    implicitHeight: column.implicitHeight + 12
    height: implicitHeight
    focus: true

    Component.onCompleted: {
        if (!sheet)
            return
        if (sheet.isVideo)
            sheet.setVideoSink(picture.videoSink)
        sheet.start()
    }

    Keys.onPressed: event => {
        if (event.key === Qt.Key_Escape) {
            view.closeRequested()
            event.accepted = true
        } else if (!view.ready) {
            return
        } else if (event.key === Qt.Key_Space) {
            view.sheet.toggle()
            event.accepted = true
        } else if (event.key === Qt.Key_Left || event.key === Qt.Key_Right) {
            const step = event.key === Qt.Key_Left ? -view.stepMs : view.stepMs
            if (view.sheet.canSeek)
                view.sheet.seek(Math.max(0, Math.min(view.sheet.position + step, view.length)))
            event.accepted = true
        }
    }

    ColumnLayout {
        id: column
        width: parent.width
        spacing: 12

        RowLayout {
            Layout.fillWidth: true
            Layout.topMargin: 2
            spacing: 10

            Icon {
                name: view.sheet && view.sheet.isVideo ? "movie" : "music_note"
                color: Theme.accent
                size: 22
            }
            Text {
                objectName: "mediaName"
                Layout.fillWidth: true
                textFormat: Text.PlainText
                text: view.sheet ? view.sheet.name : ""
                elide: Text.ElideRight
                maximumLineCount: 1
                color: Theme.text
                font.pixelSize: 17
                font.weight: Font.DemiBold
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
            IconButton {
                objectName: "mediaClose"
                tip: qsTr("Close")
                iconName: "close"
                tint: Theme.muted
                onClicked: view.closeRequested()
            }
        }

        Text {
            objectName: "mediaError"
            visible: view.failed
            Layout.fillWidth: true
            Layout.bottomMargin: 12
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: Theme.danger
            font.pixelSize: 14
            text: qsTr("Could not play this file.\n%1").arg(view.sheet ? view.sheet.error : "")
            Accessible.role: Accessible.AlertMessage
            Accessible.name: text
        }

        Spinner {
            objectName: "mediaLoading"
            visible: !view.ready && !view.failed
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: 24
            Layout.bottomMargin: 24
            Accessible.name: qsTr("Loading the file")
        }

        // The picture in a frame of the video's own shape, dark while there
        // is no frame yet. Kept in the tree for audio too (collapsed), so the
        // sink can be handed over before the file is loaded.
        Rectangle {
            id: frame
            objectName: "mediaPicture"
            visible: view.ready && view.sheet.isVideo
            Layout.alignment: Qt.AlignHCenter
            readonly property real aspect: view.sheet && view.sheet.aspect > 0 ? view.sheet.aspect : 1
            readonly property real fitHeight: Math.min(column.width / aspect, view.maxPictureHeight)
            Layout.preferredWidth: visible ? fitHeight * aspect : 0
            Layout.preferredHeight: visible ? fitHeight : 0
            color: "#0b0d12"
            radius: 8
            clip: true
            Accessible.role: Accessible.Graphic
            Accessible.name: qsTr("Video")

            VideoOutput {
                id: picture
                anchors.fill: parent
                fillMode: VideoOutput.PreserveAspectFit
            }
        }

        Icon {
            objectName: "mediaWave"
            visible: view.ready && view.sheet && !view.sheet.isVideo
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: 8
            Layout.bottomMargin: 8
            name: "graphic_eq"
            size: 96
            opacity: 0.5
            color: Theme.accent
        }

        Slider {
            id: scrub
            objectName: "mediaScrub"
            visible: view.ready
            Layout.fillWidth: true
            from: 0
            to: view.sheet && view.sheet.canSeek ? view.length : 1
            enabled: view.sheet ? view.sheet.canSeek : false
            stepSize: view.stepMs
            Accessible.name: (view.sheet ? qsTr("Position %1 of %2").arg(view.sheet.positionText).arg(view.sheet.durationText) : qsTr("Position "))
            // Follows the player except while a finger or the mouse holds it.
            Binding {
                target: scrub
                property: "value"
                value: view.sheet ? Math.max(scrub.from, Math.min(view.sheet.position, scrub.to)) : 0
                when: !scrub.pressed
                restoreMode: Binding.RestoreNone
            }
            onMoved: if (!pressed) view.sheet.seek(Math.round(value))
            background: Rectangle {
                x: scrub.leftPadding
                y: scrub.topPadding + scrub.availableHeight / 2 - height / 2
                width: scrub.availableWidth
                height: 4
                radius: 2
                color: Theme.hairline
                Rectangle {
                    width: scrub.visualPosition * parent.width
                    height: parent.height
                    radius: 2
                    color: scrub.enabled ? Theme.accent : Theme.muted
                }
            }
            handle: Rectangle {
                x: scrub.leftPadding + scrub.visualPosition * (scrub.availableWidth - width)
                y: scrub.topPadding + scrub.availableHeight / 2 - height / 2
                width: 18
                height: 18
                radius: 9
                color: scrub.enabled ? Theme.accent : Theme.muted
                border.width: scrub.visualFocus ? 2 : 0
                border.color: Theme.text
            }
            onPressedChanged: if (!pressed && enabled) view.sheet.seek(Math.round(value))
        }

        RowLayout {
            visible: view.ready
            Layout.fillWidth: true
            Layout.topMargin: -4
            Text {
                objectName: "mediaPosition"
                textFormat: Text.PlainText
                text: view.sheet ? view.sheet.positionText : ""
                color: Theme.muted
                font.pixelSize: 13
                Accessible.name: qsTr("Elapsed %1").arg(text)
            }
            Item { Layout.fillWidth: true }
            Text {
                objectName: "mediaLength"
                textFormat: Text.PlainText
                text: view.sheet ? view.sheet.durationText : ""
                color: Theme.muted
                font.pixelSize: 13
                Accessible.name: qsTr("Length %1").arg(text)
            }
        }

        RoundButton {
            id: playButton
            objectName: "mediaPlay"
            visible: view.ready
            Layout.alignment: Qt.AlignHCenter
            Layout.bottomMargin: 16
            implicitWidth: 68
            implicitHeight: 68
            focusPolicy: Qt.TabFocus
            readonly property bool showsPause: view.sheet ? view.sheet.playing : false
            Accessible.name: showsPause ? qsTr("Pause", "verb") : qsTr("Play", "verb")
            onClicked: view.sheet.toggle()
            contentItem: Item {
                Icon {
                    anchors.centerIn: parent
                    name: playButton.showsPause ? "pause" : "play_arrow"
                    size: 40
                    color: Theme.onAccent
                }
            }
            background: Rectangle {
                radius: width / 2
                color: playButton.down ? Qt.darker(Theme.accent, 1.2) : Theme.accent
                border.width: playButton.visualFocus ? 2 : 0
                border.color: Theme.text
            }
        }
    }
}
