import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Orvane.Ui
import Orvane.Screens

// One transcript entry: the user's words on the right in an accent tint,
// the being's on the left on surface with its face, or a picture the being
// made with its star and menu. Light and reused by the list: it reads only
// its row's roles. A text can be selected with the mouse and copied (Ctrl+C
// or the right-click menu); a picture copied from its menus.
Item {
    id: entry

    required property SessionController controller
    required property Item menuHost
    required property var key
    required property int index
    required property bool mine
    required property string text
    required property string image
    required property string imageId
    required property bool starred
    // The search's current match: drawn with a ring and a stronger tint.
    property bool found: false

    readonly property bool isImage: image.length > 0
    readonly property real maxBubble: Math.floor(width * 0.78)

    implicitHeight: frame.height + 10

    // Told when the list takes this item back for another row: what belongs
    // to the old row (an open menu) goes with it.
    signal recycled()
    ListView.onPooled: entry.recycled()

    // Set by the text turn while its text has the keyboard.
    property bool textFocused: false

    // Asks for the message's menu at (x, y) of `at`: the page holds the
    // menus, one pair for all bubbles.
    signal menuAsked(var key, bool isImage, Item at, real x, real y)
    function openMenu(at, x, y) {
        entry.menuAsked(entry.key, entry.isImage, at, x, y)
    }

    Rectangle {
        id: frame
        objectName: "bubble"
        y: 5
        // Placed by x, not by anchors: the list reuses this item for other
        // rows, and swapping a left anchor for a right one passes through a
        // moment with both set, which stretches the bubble to the full width
        // and leaves it there.
        x: entry.mine ? entry.width - width : 0
        width: Math.min(entry.maxBubble, content.implicitWidth + 28)
        height: content.implicitHeight + 20
        radius: 12
        color: entry.found ? Qt.rgba(Theme.accent.r, Theme.accent.g, Theme.accent.b, entry.mine ? 0.30 : 0.14)
             : entry.mine ? Qt.rgba(Theme.accent.r, Theme.accent.g, Theme.accent.b, 0.16) : Theme.surface
        // A ring for the search's match, and for a text that has the keyboard
        // (clicked into, so Ctrl+C and the menu key act on it).
        border.width: entry.found || entry.textFocused ? 2 : 1
        border.color: entry.found || entry.textFocused ? Theme.accent
                    : entry.mine ? Qt.rgba(Theme.accent.r, Theme.accent.g, Theme.accent.b, 0.30) : Theme.hairline

        // The right button anywhere on the bubble, also around its text.
        TapHandler {
            acceptedButtons: Qt.RightButton
            onTapped: (point) => entry.openMenu(frame, point.position.x, point.position.y)
        }

        Loader {
            id: content
            x: 14
            y: 10
            width: frame.width - 28
            sourceComponent: entry.isImage ? pictureTurn : textTurn
        }
    }

    Component {
        id: textTurn
        // Sized from the text's own longest line (measured apart, unwrapped),
        // never from the wrapped text's size: that would feed the bubble's
        // width back into itself.
        Item {
            readonly property real faceRoom: entry.mine ? 0 : 34
            implicitWidth: faceRoom + Math.min(Math.ceil(measure.implicitWidth), entry.maxBubble - 28 - faceRoom)
            implicitHeight: Math.max(face.visible ? face.height : 0, words.implicitHeight)
            Text {
                id: measure
                objectName: "measure"
                visible: false
                textFormat: Text.PlainText
                text: entry.text
                font: words.font
            }
            Rectangle {
                id: face
                visible: !entry.mine
                width: 26
                height: 26
                radius: 13
                color: Theme.background
                border.color: Theme.hairline
                Text {
                    textFormat: Text.PlainText
                    anchors.centerIn: parent
                    visible: faceImage.status !== Image.Ready
                    text: entry.controller.initial
                    color: Theme.accent
                    font.bold: true
                    font.pixelSize: 0.9 * 13
                }
                Image {
                    id: faceImage
                    anchors.fill: parent
                    anchors.margins: 3
                    // Through the app's own decoder, as every picture from a node.
                    source: face.visible && entry.menuHost.avatarShown && entry.controller.avatarUrl
                            ? "image://orvimg/" + encodeURIComponent(entry.controller.avatarUrl) : ""
                    sourceSize.width: 26 * Screen.devicePixelRatio
                    sourceSize.height: 26 * Screen.devicePixelRatio
                    fillMode: Image.PreserveAspectCrop
                    asynchronous: true
                    visible: status === Image.Ready
                }
            }
            // Read-only but selectable, in plain text whatever the node sent.
            // Clicked into, it takes the keyboard: Ctrl+C copies the
            // selection, the menu key (or Shift+F10) opens the message's menu.
            TextEdit {
                id: words
                objectName: "words"
                x: parent.faceRoom
                width: parent.width - parent.faceRoom
                textFormat: TextEdit.PlainText
                text: entry.text
                color: Theme.text
                font.pixelSize: 15
                wrapMode: TextEdit.Wrap
                readOnly: true
                selectByMouse: true
                persistentSelection: false
                activeFocusOnTab: false
                selectionColor: Theme.accent
                selectedTextColor: Theme.onAccent
                Accessible.role: Accessible.StaticText
                Accessible.name: (entry.mine ? qsTr("You: ") : qsTr("Being: ")) + entry.text
                onActiveFocusChanged: entry.textFocused = activeFocus
                Keys.onPressed: (event) => {
                    if (event.key === Qt.Key_Menu || (event.key === Qt.Key_F10 && (event.modifiers & Qt.ShiftModifier))) {
                        entry.openMenu(words, words.cursorRectangle.x, words.cursorRectangle.y + words.cursorRectangle.height)
                        event.accepted = true
                    }
                }
                // Text's lineHeight, which a TextEdit lacks.
                LineHeight {
                    document: words.textDocument
                    factor: 1.4
                }
                // A reused bubble drops the old row's selection.
                Connections {
                    target: entry
                    function onRecycled() { words.deselect() }
                }
            }
        }
    }

    Component {
        id: pictureTurn
        Item {
        implicitWidth: entry.maxBubble - 28
        implicitHeight: pictureColumn.implicitHeight
        ColumnLayout {
            id: pictureColumn
            width: parent.width
            spacing: 4
            Item {
                Layout.fillWidth: true
                implicitHeight: picture.status === Image.Ready ? picture.height
                              : picture.status === Image.Error ? failed.implicitHeight : 46
                Image {
                    id: picture
                    objectName: "picture"
                    width: parent.width
                    height: status === Image.Ready ? width * implicitHeight / Math.max(1, implicitWidth) : 0
                    // Decoded off the UI thread at the size it is shown.
                    source: "image://orvimg/" + encodeURIComponent(entry.image)
                    sourceSize.width: Math.round(parent.width * Screen.devicePixelRatio)
                    fillMode: Image.PreserveAspectFit
                    asynchronous: true
                    Accessible.role: Accessible.Graphic
                    Accessible.name: qsTr("Picture from the being")
                }
                Spinner {
                    anchors.left: parent.left
                    anchors.leftMargin: 12
                    anchors.verticalCenter: parent.verticalCenter
                    width: 22
                    height: 22
                    visible: picture.status === Image.Loading
                    running: visible
                }
                Label {
                    id: failed
                    width: parent.width
                    visible: picture.status === Image.Error
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    color: Theme.muted
                    font.pixelSize: 13
                    text: qsTr("The picture could not be shown.")
                }
            }
            RowLayout {
                spacing: 0
                IconButton {
                    iconName: entry.starred ? "star-fill" : "star"
                    tint: entry.starred ? "#FBBF24" : Theme.muted
                    iconSize: 18
                    enabled: entry.imageId.length > 0
                    tip: entry.starred ? qsTr("Unstar (will auto-delete past 50)") : qsTr("Star (keep forever on device)")
                    onClicked: entry.controller.pictures.toggleStar(entry.key)
                }
                IconButton {
                    id: more
                    iconName: "more_horiz"
                    tint: Theme.muted
                    iconSize: 18
                    tip: qsTr("Picture actions")
                    onClicked: entry.openMenu(more, 0, more.height)
                }
                Item { Layout.fillWidth: true }
            }
        }
        }
    }
}
