import QtQuick
import QtQuick.Layouts
import Orvane.Ui

// One entry of a list on the files page: a rounded card whose children are
// laid out in a row; a tappable one answers to a tap, Return and Space.
Rectangle {
    id: card
    default property alias content: cardBody.data
    property bool tappable: false
    property string accessibleName
    signal tapped()
    Layout.fillWidth: true
    implicitHeight: cardBody.implicitHeight + 24
    radius: 12
    color: hover.hovered && tappable ? Qt.lighter(Theme.surface, 1.15) : Theme.surface
    border.width: 1
    border.color: card.activeFocus ? Theme.accent : Theme.hairline
    activeFocusOnTab: tappable
    Accessible.role: tappable ? Accessible.Button : Accessible.Grouping
    Accessible.name: accessibleName
    Keys.onReturnPressed: if (tappable) card.tapped()
    Keys.onSpacePressed: if (tappable) card.tapped()
    HoverHandler { id: hover; cursorShape: card.tappable ? Qt.PointingHandCursor : Qt.ArrowCursor }
    TapHandler { enabled: card.tappable; onTapped: card.tapped() }
    RowLayout {
        id: cardBody
        anchors.fill: parent
        anchors.margins: 12
        spacing: 10
    }
}
