import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Orvane.Ui

// A month calendar to pick one calendar date. Dates come and go as JS Dates
// at midnight UTC of the calendar day, and every computation below is on
// whole UTC days: a local-time conversion would move the day by one for
// anyone west or east of Greenwich. Days outside minimumDate..maximumDate
// (either may be left unset) are shown but cannot be chosen.
// Keys: arrows move the selection by a day or a week, Page Up / Page Down by
// a month, Enter accepts, Esc cancels. The month title opens a list of years
// (arrows move by a year or a row, Enter shows that year), for dates far
// from the one it opened on.
Popup {
    id: picker

    property string title: qsTr("Pick a date")
    property var selectedDate: new Date(Date.UTC(1970, 0, 1))
    property var minimumDate
    property var maximumDate

    // The chosen day, as midnight UTC.
    signal accepted(var date)
    signal rejected()

    // Whole days since 1970-01-01 (UTC) and back.
    function dayOf(date) {
        return Math.floor(date.getTime() / 86400000)
    }
    function dateOf(day) {
        return new Date(day * 86400000)
    }

    readonly property int minDay: minimumDate instanceof Date ? dayOf(minimumDate) : -1e9
    readonly property int maxDay: maximumDate instanceof Date ? dayOf(maximumDate) : 1e9
    // The highlighted day, and the month on show.
    property int cursor: 0
    property int shownYear: 1970
    property int shownMonth: 0
    readonly property int firstDay: Math.round(Date.UTC(shownYear, shownMonth, 1) / 86400000)
    // The grid starts on the Sunday on or before the 1st (US weeks).
    readonly property int gridStart: firstDay - dateOf(firstDay).getUTCDay()

    readonly property var monthNames: ["January", "February", "March", "April", "May", "June", "July",
        "August", "September", "October", "November", "December"]

    function inRange(day) {
        return day >= minDay && day <= maxDay
    }
    function clamp(day) {
        return Math.min(Math.max(day, minDay), maxDay)
    }
    function moveTo(day) {
        if (!inRange(day))
            return
        cursor = day
        const d = dateOf(day)
        shownYear = d.getUTCFullYear()
        shownMonth = d.getUTCMonth()
    }
    // Shows the month `delta` months away; the selection keeps its day of
    // month where it can.
    function shiftMonth(delta) {
        const d = dateOf(cursor)
        const month = d.getUTCMonth() + delta
        const lastOfTarget = new Date(Date.UTC(d.getUTCFullYear(), month + 1, 0)).getUTCDate()
        const target = Math.round(Date.UTC(d.getUTCFullYear(), month, Math.min(d.getUTCDate(), lastOfTarget)) / 86400000)
        // Past a limit, the nearest day that can be picked.
        moveTo(clamp(target))
    }
    function accept() {
        if (!inRange(cursor))
            return
        closedByChoice = true
        selectedDate = dateOf(cursor)
        close()
        accepted(dateOf(cursor))
    }
    // Shows the same day of the same month in `year` (the 29th of February
    // becomes the 28th), or the nearest day that can be picked.
    function showYear(year) {
        const d = dateOf(cursor)
        const lastOfTarget = new Date(Date.UTC(year, d.getUTCMonth() + 1, 0)).getUTCDate()
        moveTo(clamp(Math.round(Date.UTC(year, d.getUTCMonth(), Math.min(d.getUTCDate(), lastOfTarget)) / 86400000)))
        choosingYear = false
        grid.forceActiveFocus()
    }
    // The years that hold a day that can be picked (a century either way
    // when the range is open).
    readonly property int firstYear: minDay > -1e9 ? dateOf(minDay).getUTCFullYear() : shownYear - 100
    readonly property int lastYear: maxDay < 1e9 ? dateOf(maxDay).getUTCFullYear() : shownYear + 100
    property bool choosingYear: false
    onChoosingYearChanged: {
        if (!choosingYear)
            return
        years.currentIndex = shownYear - firstYear
        years.positionViewAtIndex(years.currentIndex, GridView.Center)
        years.forceActiveFocus()
    }

    // Closing any other way (Cancel, Esc) is a rejection.
    function reject() {
        close()
    }
    property bool closedByChoice: false
    onClosed: if (!closedByChoice) rejected()

    onAboutToShow: {
        closedByChoice = false
        choosingYear = false
        const start = selectedDate instanceof Date && !isNaN(selectedDate.getTime()) ? dayOf(selectedDate) : 0
        cursor = clamp(start)
        const d = dateOf(cursor)
        shownYear = d.getUTCFullYear()
        shownMonth = d.getUTCMonth()
        grid.forceActiveFocus()
    }

    parent: Overlay.overlay
    anchors.centerIn: parent
    modal: true
    focus: true
    closePolicy: Popup.CloseOnEscape
    padding: 16
    width: Math.min(parent ? parent.width - 32 : 360, 360)


    Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, 0.55) }

    background: Rectangle {
        color: Theme.surface
        radius: 14
        border.width: 1
        border.color: Theme.hairline
    }

    contentItem: ColumnLayout {
        spacing: 10
        Accessible.role: Accessible.Dialog
        Accessible.name: picker.title

        Text {
            textFormat: Text.PlainText
            text: picker.title
            color: Theme.text
            font.pixelSize: 18
            font.weight: Font.DemiBold
            wrapMode: Text.Wrap
            Layout.fillWidth: true
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }

        RowLayout {
            Layout.fillWidth: true
            IconButton {
                objectName: "previousMonth"
                tip: qsTr("Previous month")
                iconName: "chevron_left"
                enabled: picker.firstDay - 1 >= picker.minDay
                onClicked: picker.shiftMonth(-1)
            }
            AbstractButton {
                id: monthTitle
                objectName: "monthTitle"
                Layout.fillWidth: true
                implicitHeight: 40
                text: picker.monthNames[picker.shownMonth] + " " + picker.shownYear
                focusPolicy: Qt.TabFocus
                Accessible.role: Accessible.Button
                Accessible.name: picker.choosingYear ? qsTr("Back to the days of %1").arg(text)
                                                     : qsTr("%1, choose another year").arg(text)
                onClicked: picker.choosingYear = !picker.choosingYear
                Keys.onReturnPressed: clicked()
                Keys.onEnterPressed: clicked()
                contentItem: Row {
                    spacing: 4
                    Item { width: Math.max(0, (monthTitle.availableWidth - titleText.implicitWidth - 22) / 2); height: 1 }
                    Text {
                        id: titleText
                        textFormat: Text.PlainText
                        anchors.verticalCenter: parent.verticalCenter
                        text: monthTitle.text
                        color: Theme.text
                        font.pixelSize: 16
                        font.weight: Font.Medium
                    }
                    Icon {
                        anchors.verticalCenter: parent.verticalCenter
                        name: picker.choosingYear ? "arrow_drop_up" : "arrow_drop_down"
                        size: 18
                        color: Theme.muted
                    }
                }
                background: Rectangle {
                    radius: 8
                    color: monthTitle.hovered ? Theme.hairline : "transparent"
                    border.width: monthTitle.visualFocus ? 1 : 0
                    border.color: Theme.accent
                }
            }
            IconButton {
                objectName: "nextMonth"
                tip: qsTr("Next month")
                iconName: "chevron_right"
                enabled: Math.round(Date.UTC(picker.shownYear, picker.shownMonth + 1, 1) / 86400000) <= picker.maxDay
                onClicked: picker.shiftMonth(1)
            }
        }

        Grid {
            id: grid
            objectName: "dayGrid"
            columns: 7
            Layout.alignment: Qt.AlignHCenter
            readonly property real cell: Math.floor(Math.min(44, (picker.availableWidth) / 7))
            focus: true
            visible: !picker.choosingYear

            Keys.onPressed: event => {
                const steps = {
                    [Qt.Key_Left]: -1, [Qt.Key_Right]: 1, [Qt.Key_Up]: -7, [Qt.Key_Down]: 7
                }
                if (event.key in steps) {
                    picker.moveTo(picker.cursor + steps[event.key])
                    event.accepted = true
                } else if (event.key === Qt.Key_PageUp || event.key === Qt.Key_PageDown) {
                    picker.shiftMonth(event.key === Qt.Key_PageUp ? -1 : 1)
                    event.accepted = true
                } else if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
                    picker.accept()
                    event.accepted = true
                }
            }

            Repeater {
                model: ["S", "M", "T", "W", "T", "F", "S"]
                Text {
                    required property string modelData
                    textFormat: Text.PlainText
                    width: grid.cell
                    height: 28
                    text: modelData
                    color: Theme.muted
                    font.pixelSize: 12
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    Accessible.ignored: true
                }
            }

            Repeater {
                model: 42
                AbstractButton {
                    id: dayCell
                    required property int index
                    readonly property int day: picker.gridStart + index
                    readonly property var date: picker.dateOf(day)
                    readonly property bool inMonth: date.getUTCMonth() === picker.shownMonth
                    readonly property bool selected: day === picker.cursor
                    objectName: "day-" + date.toISOString().slice(0, 10)
                    width: grid.cell
                    height: grid.cell
                    enabled: picker.inRange(day)
                    focusPolicy: Qt.NoFocus
                    Accessible.role: Accessible.Button
                    Accessible.name: picker.monthNames[date.getUTCMonth()] + " " + date.getUTCDate() + ", " + date.getUTCFullYear()
                    Accessible.selected: selected
                    onClicked: {
                        picker.moveTo(day)
                        grid.forceActiveFocus()
                    }
                    contentItem: Text {
                        textFormat: Text.PlainText
                        text: dayCell.date.getUTCDate()
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                        font.pixelSize: 14
                        font.weight: dayCell.selected ? Font.Bold : Font.Normal
                        color: dayCell.selected ? Theme.onAccent
                             : !dayCell.enabled ? Qt.rgba(Theme.muted.r, Theme.muted.g, Theme.muted.b, 0.45)
                             : dayCell.inMonth ? Theme.text : Theme.muted
                        font.strikeout: !dayCell.enabled && dayCell.inMonth
                    }
                    background: Rectangle {
                        radius: width / 2
                        color: dayCell.selected ? Theme.accent : (dayCell.hovered && dayCell.enabled ? Theme.hairline : "transparent")
                    }
                }
            }
        }

        GridView {
            id: years
            objectName: "yearGrid"
            visible: picker.choosingYear
            Layout.fillWidth: true
            // As tall as the days it stands in for.
            Layout.preferredHeight: 28 + 6 * grid.cell
            clip: true
            cellWidth: Math.floor(width / 4)
            cellHeight: 44
            model: Math.max(0, picker.lastYear - picker.firstYear + 1)
            keyNavigationEnabled: true
            boundsBehavior: Flickable.StopAtBounds
            // The first time the list shows, the layout gives it its width
            // only after it was asked to show the year: ask again then.
            onCellWidthChanged: if (picker.choosingYear) positionViewAtIndex(currentIndex, GridView.Center)
            ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }
            Accessible.role: Accessible.List
            Accessible.name: qsTr("Years")
            Keys.onReturnPressed: picker.showYear(picker.firstYear + currentIndex)
            Keys.onEnterPressed: picker.showYear(picker.firstYear + currentIndex)

            delegate: AbstractButton {
                id: yearCell
                required property int index
                readonly property int year: picker.firstYear + index
                readonly property bool shown: year === picker.shownYear
                objectName: "year-" + year
                width: years.cellWidth
                height: years.cellHeight
                text: year
                focusPolicy: Qt.NoFocus
                Accessible.role: Accessible.Button
                Accessible.name: text
                Accessible.selected: shown
                onClicked: picker.showYear(year)
                contentItem: Text {
                    textFormat: Text.PlainText
                    text: yearCell.text
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    font.pixelSize: 15
                    font.weight: yearCell.shown ? Font.Bold : Font.Normal
                    color: yearCell.shown ? Theme.onAccent : Theme.text
                }
                background: Rectangle {
                    anchors.fill: parent
                    anchors.margins: 4
                    radius: height / 2
                    color: yearCell.shown ? Theme.accent
                         : (yearCell.hovered ? Theme.hairline : "transparent")
                    border.width: years.activeFocus && years.currentIndex === yearCell.index ? 1 : 0
                    border.color: Theme.accent
                }
            }
        }

        RowLayout {
            Layout.fillWidth: true
            Layout.topMargin: 4
            Item { Layout.fillWidth: true }
            Button {
                id: cancel
                text: qsTr("Cancel")
                flat: true
                Accessible.name: text
                onClicked: picker.reject()
                contentItem: Text {
                    textFormat: Text.PlainText
                    text: cancel.text
                    color: Theme.muted
                    font.pixelSize: 14
                    font.weight: Font.DemiBold
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                }
                background: Rectangle { radius: 6; color: cancel.down ? Theme.hairline : "transparent" }
            }
            Button {
                id: ok
                objectName: "okButton"
                text: qsTr("OK")
                flat: true
                enabled: picker.inRange(picker.cursor)
                Accessible.name: text
                onClicked: picker.accept()
                contentItem: Text {
                    textFormat: Text.PlainText
                    text: ok.text
                    color: ok.enabled ? Theme.accent : Theme.muted
                    font.pixelSize: 14
                    font.weight: Font.DemiBold
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                }
                background: Rectangle { radius: 6; color: ok.down ? Theme.hairline : "transparent" }
            }
        }
    }
}
