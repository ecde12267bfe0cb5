// The shared building blocks of the screens (icons, snack bar, bottom sheet,
// drawer, menu, date picker) and the renderer choice, loaded offscreen in
// the app's own engine. The whole program runs in a time zone west of
// Greenwich with summer time, where a local-time slip moves a date by a day.
#include "orvane_app.h"
#include "renderer_choice.h"
#include "ui/icon_provider.h"
#include "ui/theme.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <ctime>

using namespace orvane;

// Each test gets a fresh app with its window shown (init) and tears it all down afterwards
// (cleanup). Objects built by make() are owned by m_made, which is cleared before the app so that
// none outlives the engine that created it.
class ComponentsTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<OrvaneApp> m_app;
    // Owns every object make() returns. Tests hold raw pointers into it that stay valid until
    // cleanup.
    std::vector<std::unique_ptr<QObject>> m_made;

    QQuickWindow *window() const { return m_app->window(); }

    // Builds `qml` (after `import Orvane.Ui`) on top of the current screen.
    QObject *make(const QByteArray &qml)
    {
        // Compiled in the app's own engine, so the Orvane.Ui import resolves as it does for the
        // app's screens. A compile or create error is printed and gives nullptr, which each caller
        // checks with QVERIFY.
        QQmlComponent component(&m_app->engine());
        component.setData("import QtQuick\nimport QtQuick.Controls.Basic\nimport Orvane.Ui\n" + qml, QUrl());
        QObject *object = component.create();
        if (!object) {
            qWarning("%s", qPrintable(component.errorString()));
            return nullptr;
        }
        // Items hang under the window's content item so they are drawn and receive input. A popup
        // is not an item, so its parent property is set instead.
        if (auto *item = qobject_cast<QQuickItem *>(object))
            item->setParentItem(window()->contentItem());
        else // a popup: in a screen it finds the window through its parent
            object->setProperty("parent", QVariant::fromValue(window()->contentItem()));
        // Ownership passes to m_made here, and the unique_ptr deletes the object in cleanup.
        m_made.emplace_back(object);
        return object;
    }

    // By object name, through the visual tree too: a Repeater's items are
    // not QObject children of anything.
    template <typename T> static T *find(QObject *root, const QString &name)
    {
        // findChild already searches QObject children recursively, so the visual walk below runs
        // only when that misses.
        if (T *child = root->findChild<T *>(name))
            return child;
        auto *item = qobject_cast<QQuickItem *>(root);
        if (!item)
            return nullptr;
        // Depth-first over visual children. A hit needs both the name and the type to match;
        // otherwise the search goes on into that child's own subtree.
        for (QQuickItem *child : item->childItems()) {
            if (child->objectName() == name)
                if (auto *hit = qobject_cast<T *>(child))
                    return hit;
            if (T *hit = find<T>(child, name))
                return hit;
        }
        return nullptr;
    }

    // The popup's own visual item (what is drawn in the overlay).
    static QQuickItem *popupItem(QObject *popup) { return contentOf(popup)->parentItem(); }

    // What the popup shows (its parts are found from here).
    static QQuickItem *contentOf(QObject *popup) { return popup->property("contentItem").value<QQuickItem *>(); }

    void click(QQuickItem *item)
    {
        // QTest delivers mouse events to the window, so the item's centre is first mapped into
        // scene coordinates.
        QTest::mouseClick(window(), Qt::LeftButton, {},
                          item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
    }

    // Types plain ASCII text into whatever has the keyboard.
    void type(const char *text)
    {
        // Each character becomes its own key click sent to the window, so the text lands wherever
        // focus is.
        for (const char *c = text; *c; ++c)
            QTest::keyClick(window(), *c);
    }

    // The time spec is UTC explicitly, so expected values do not depend on the local zone set in
    // main.
    static QDateTime utcMidnight(int y, int m, int d) { return QDateTime(QDate(y, m, d), QTime(0, 0), Qt::UTC); }

private Q_SLOTS:
    void init()
    {
        // Set before the app loads. A QML ReferenceError or TypeError, or the icon provider's
        // missing-icon warning, then fails the test that caused it instead of only being printed.
        QTest::failOnWarning(QRegularExpression(QStringLiteral("ReferenceError|TypeError|icon: no icon")));
        // A new app for every test, so state left by one test (an open popup, a resized window,
        // focus) cannot leak into the next. Waiting for exposure makes the window ready to take
        // mouse and key events.
        m_app = std::make_unique<OrvaneApp>();
        QVERIFY(m_app->load());
        window()->show();
        QVERIFY(QTest::qWaitForWindowExposed(window()));
    }

    void cleanup()
    {
        // Made objects go first, while the engine that created them still exists.
        m_made.clear();
        m_app.reset();
    }

    void iconIdsAreParsedStrictly_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("name");  // empty: refused
        QTest::addColumn<QString>("color"); // #rrggbb

        // The rows cover the colour in URL-encoded and raw form, fall back to black when the
        // colour is missing or malformed, and refuse outright a parent step, a slash, upper case
        // and the empty id.
        QTest::newRow("encoded colour") << "search?color=%2338BDF8"
                                        << "search"
                                        << "#38bdf8";
        QTest::newRow("decoded colour") << "search?color=#38BDF8"
                                        << "search"
                                        << "#38bdf8";
        QTest::newRow("filled form") << "star-fill?color=%23ffffff"
                                     << "star-fill"
                                     << "#ffffff";
        QTest::newRow("no colour: black") << "lock"
                                          << "lock"
                                          << "#000000";
        QTest::newRow("bad colour: black") << "lock?color=bogus"
                                           << "lock"
                                           << "#000000";
        QTest::newRow("path climbing") << "../main?color=%23fff"
                                       << ""
                                       << "";
        QTest::newRow("sub-folder") << "a/b"
                                    << ""
                                    << "";
        QTest::newRow("upper case") << "Search"
                                    << ""
                                    << "";
        QTest::newRow("empty") << ""
                               << ""
                               << "";
    }

    void iconIdsAreParsedStrictly()
    {
        QFETCH(QString, id);
        QFETCH(QString, name);
        QFETCH(QString, color);
        const auto request = IconProvider::parse(id);
        // An empty expected name means parse must refuse the id. Only then are name and colour
        // left unchecked.
        QCOMPARE(bool(request), !name.isEmpty());
        if (!request)
            return;
        QCOMPARE(request->name, name);
        // QColor::name() gives lower-case #rrggbb, so the upper-case input colour compares equal
        // to the lower-case expectation.
        QCOMPARE(request->color.name(), color);
    }

    // Every drawn pixel has the asked colour (only its coverage varies), at
    // the asked size; a missing icon gives nothing.
    void iconsAreDrawnInTheirColour()
    {
        const QColor accent = Theme::accent();
        const QImage image = IconProvider::render(QStringLiteral("search"), accent, QSize(48, 48));
        QCOMPARE(image.size(), QSize(48, 48));
        // Only fully opaque and fully clear pixels are counted. Antialiased edge pixels with
        // partial alpha fall into neither count and are not checked.
        int opaque = 0, clear = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor pixel = image.pixelColor(x, y);
                if (pixel.alpha() == 255) {
                    ++opaque;
                    // rgb() drops alpha, so every opaque pixel must match the accent's colour
                    // exactly.
                    QCOMPARE(pixel.rgb(), accent.rgb());
                } else if (pixel.alpha() == 0) {
                    ++clear;
                }
            }
        // Bounds that a blank or fully solid image would fail: more than 48 opaque pixels, and
        // more than a third of 48 × 48 = 2304 pixels, that is 768, clear.
        QVERIFY(opaque > 48);
        QVERIFY(clear > 48 * 48 / 3);
        QVERIFY(IconProvider::render(QStringLiteral("no_such_icon"), accent, QSize(24, 24)).isNull());
        // An oversized request is clamped to MaxSize on both sides instead of producing an image
        // of the asked size.
        QCOMPARE(IconProvider::render(QStringLiteral("add"), accent, QSize(100000, 100000)).size(),
                 QSize(IconProvider::MaxSize, IconProvider::MaxSize));
    }

    // IconButton and menu entries: the count chip shows only above zero;
    // a chosen entry hands its value to the menu's one handler.
    void countChipsHideAtZeroAndEntriesReportTheirValue()
    {
        QObject *button = make(R"(IconButton { tip: "Inbox"; iconName: "mic"; badge: 3 })");
        QVERIFY(button);
        auto *badge = find<QQuickItem>(button, QStringLiteral("badge"));
        QVERIFY(badge);
        QVERIFY(badge->isVisible());
        // Zero and a negative count both hide the chip, so the rule is above zero, not merely
        // non-zero.
        button->setProperty("badge", 0);
        QVERIFY(!badge->isVisible());
        button->setProperty("badge", -2);
        QVERIFY(!badge->isVisible());

        // chosen collects each value the triggered handler receives, so a list of exactly one
        // value proves a single report.
        QObject *menu = make(R"(PopupMenu {
            property var chosen: []
            onTriggered: v => chosen = chosen.concat([v])
            MenuEntry { objectName: "fork"; text: "Fork"; value: "fork"; iconName: "fork_right"; count: 2 }
            MenuEntry { objectName: "lock"; text: "Lock"; value: "lock"; count: 0 }
            MenuEntry { objectName: "gone"; text: "Delete"; value: "delete"; danger: true; enabled: false }
        })");
        QVERIFY(menu);
        // Positioned and opened explicitly. The entries are looked up only once the menu reports
        // opened.
        menu->setProperty("x", 40);
        menu->setProperty("y", 40);
        QMetaObject::invokeMethod(menu, "open");
        QTRY_VERIFY(menu->property("opened").toBool());
        auto *fork = find<QQuickItem>(menu, QStringLiteral("fork"));
        auto *lock = find<QQuickItem>(menu, QStringLiteral("lock"));
        auto *gone = find<QQuickItem>(menu, QStringLiteral("gone"));
        QVERIFY(fork && lock && gone);
        QVERIFY(find<QQuickItem>(fork, QStringLiteral("entryChip"))->isVisible());
        QVERIFY(!find<QQuickItem>(lock, QStringLiteral("entryChip"))->isVisible());
        // Chip visibility follows count live in both directions, not just at creation.
        lock->setProperty("count", 5);
        QVERIFY(find<QQuickItem>(lock, QStringLiteral("entryChip"))->isVisible());
        fork->setProperty("count", 0);
        QVERIFY(!find<QQuickItem>(fork, QStringLiteral("entryChip"))->isVisible());

        click(gone); // disabled: nothing, the menu stays
        QVERIFY(menu->property("opened").toBool());
        click(lock);
        // The wait is on visible because closing may animate after the choice is made.
        QTRY_VERIFY(!menu->property("visible").toBool());
        QCOMPARE(menu->property("chosen").toStringList(), QStringList{QStringLiteral("lock")});
    }

    void snackBarHidesAfterItsTimeAndTheNewestWins()
    {
        QObject *bar = make(R"(SnackBar { actionText: "Undo" })");
        QVERIFY(bar);
        auto *item = qobject_cast<QQuickItem *>(bar);
        // Hidden until show is called. 4000 ms is the defaultDuration property.
        QVERIFY(!item->isVisible());
        QCOMPARE(bar->property("defaultDuration").toInt(), 4000);

        // A 150 ms duration. shown turns true at once, while the item may become visible only
        // through its show transition; it is gone well inside the 10-second wait.
        QMetaObject::invokeMethod(bar, "show", Q_ARG(QVariant, QStringLiteral("Saved")), Q_ARG(QVariant, 150));
        QVERIFY(bar->property("shown").toBool());
        QTRY_VERIFY(item->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(!item->isVisible(), 10000);

        // A second notice before the first one's end: the first one's time
        // no longer counts.
        QMetaObject::invokeMethod(bar, "show", Q_ARG(QVariant, QStringLiteral("first")), Q_ARG(QVariant, 600));
        // Timeline: first shown at 0 ms for 600 ms, second at about 300 ms for 8000 ms. At about
        // 1000 ms the first would have ended some 400 ms earlier, so the bar still being shown
        // with the second text proves the later call restarted the time.
        QTest::qWait(300);
        QMetaObject::invokeMethod(bar, "show", Q_ARG(QVariant, QStringLiteral("second")), Q_ARG(QVariant, 8000));
        QTest::qWait(700);
        QVERIFY(bar->property("shown").toBool());
        QCOMPARE(bar->property("text").toString(), QStringLiteral("second"));

        // The action hides it at once and is reported.
        QSignalSpy action(bar, SIGNAL(actionTriggered()));
        // The Undo control has no object name, so it is found by its text and button type among
        // the panel's direct children.
        auto *panel = find<QQuickItem>(bar, QStringLiteral("snackPanel"));
        QQuickItem *undo = nullptr;
        for (QQuickItem *child : panel->childItems())
            if (child->property("text").toString() == QStringLiteral("Undo") && child->inherits("QQuickButton"))
                undo = child;
        QVERIFY(undo);
        // Waits for the fade-in to finish, so the click lands on a fully shown bar.
        QTRY_VERIFY(item->opacity() == 1.0);
        click(undo);
        QCOMPARE(action.count(), 1);
        // Checked right after the click with no wait, so the hiding is immediate.
        QVERIFY(!bar->property("shown").toBool());
    }

    void bottomSheetFollowsThePull_data()
    {
        QTest::addColumn<int>("pull");
        QTest::addColumn<bool>("closes");
        // 40 px downward is not enough to close, 220 px is, and an upward pull must leave the
        // sheet open.
        QTest::newRow("short pull springs back") << 40 << false;
        QTest::newRow("long pull closes") << 220 << true;
        QTest::newRow("pull upwards stays") << -120 << false;
    }

    void bottomSheetFollowsThePull()
    {
        QFETCH(int, pull);
        QFETCH(bool, closes);
        QObject *sheet =
            make(R"(BottomSheet { title: "Share"; Rectangle { width: parent.width; height: 300; color: "red" } })");
        QVERIFY(sheet);
        QMetaObject::invokeMethod(sheet, "open");
        QTRY_VERIFY(sheet->property("opened").toBool());
        // At its content's height (handle strip, content, bottom margin).
        QCOMPARE(sheet->property("height").toReal(), 28.0 + 300 + 16);
        // Fully open, the sheet's bottom meets the window's bottom: y equals window height minus
        // sheet height.
        QTRY_COMPARE(sheet->property("y").toReal(), window()->height() - sheet->property("height").toReal());

        // The drag starts on the handle strip, found through the popup's content item because the
        // popup itself is no item.
        auto *handle = find<QQuickItem>(contentOf(sheet), QStringLiteral("sheetHandle"));
        QVERIFY(handle);
        QPoint at = handle->mapToScene(QPointF(handle->width() / 2, handle->height() / 2)).toPoint();
        QTest::mousePress(window(), Qt::LeftButton, {}, at);
        // Ten moves of pull/10 each, for example 22 px steps for a 220 px pull, so the drag
        // arrives as a series of moves rather than one jump.
        for (int step = 1; step <= 10; ++step)
            QTest::mouseMove(window(), at + QPoint(0, pull * step / 10));
        // Only downward pulls are checked to track the pointer exactly; the upward row only has to
        // leave the sheet open.
        if (pull > 0)
            QCOMPARE(sheet->property("dragOffset").toReal(), qreal(pull)); // follows the finger
        QTest::mouseRelease(window(), Qt::LeftButton, {}, at + QPoint(0, pull));

        if (closes) {
            QTRY_VERIFY(!sheet->property("visible").toBool());
        } else {
            // After springing back, the offset returns to 0 and the sheet stays open. Escape then
            // closes it, so every row ends with the sheet hidden.
            QTRY_COMPARE(sheet->property("dragOffset").toReal(), 0.0);
            QVERIFY(sheet->property("opened").toBool());
            QTest::keyClick(window(), Qt::Key_Escape);
            QTRY_VERIFY(!sheet->property("visible").toBool());
        }
    }

    void bottomSheetIsCappedByTheWindow()
    {
        QObject *sheet = make(R"(BottomSheet { Rectangle { width: parent.width; height: 5000 } })");
        QVERIFY(sheet);
        QMetaObject::invokeMethod(sheet, "open");
        QTRY_VERIFY(sheet->property("opened").toBool());
        // 5000 px of content is capped at 90 percent of the window height.
        QCOMPARE(sheet->property("height").toReal(), window()->height() * 0.9);
    }

    void drawerIsNarrowerThanTheWindowAndCapped()
    {
        QObject *drawer = make(R"(DrawerHost { title: "Beings"; interactive: false })");
        QVERIFY(drawer);
        // The drawer opens from the right edge. Its width is 88 percent of the window until that
        // passes 420: a 900 px window would give 792, so 420 is used.
        QCOMPARE(drawer->property("edge").toInt(), int(Qt::RightEdge));
        QCOMPARE(drawer->property("width").toReal(), window()->width() * 0.88);
        window()->resize(900, 700);
        QTRY_COMPARE(drawer->property("width").toReal(), 420.0);
        // Not swipeable, but a screen can still open it.
        QMetaObject::invokeMethod(drawer, "open");
        QTRY_VERIFY(drawer->property("opened").toBool());
        // Fully open against the right edge, the drawer's left side sits at 900 − 420 = 480 in
        // scene coordinates.
        QTRY_COMPARE(popupItem(drawer)->mapToScene(QPointF(0, 0)).x(), 900.0 - 420);
    }

    // Whatever the day, a pick returns that same calendar day at UTC
    // midnight, here where local midnight is 07:00 or 08:00 UTC; the rows are
    // days next to the summer-time switches and the turn of a year.
    void datePickerKeepsTheCalendarDay_data()
    {
        QTest::addColumn<QDateTime>("start");
        QTest::addColumn<QString>("month");
        QTest::addColumn<int>("key");
        QTest::addColumn<QDateTime>("picked");

        // Each row gives a start date, the expected month title, one key and the expected
        // UTC-midnight result. Right and Left move a day and Up moves a week. PageDown moves a
        // month and, starting from the 31st, lands on the last day of a 29-day February.
        QTest::newRow("into summer time")
            << utcMidnight(2024, 3, 9) << "March 2024" << int(Qt::Key_Right) << utcMidnight(2024, 3, 10);
        QTest::newRow("out of summer time")
            << utcMidnight(2024, 11, 3) << "November 2024" << int(Qt::Key_Right) << utcMidnight(2024, 11, 4);
        QTest::newRow("week back over the switch")
            << utcMidnight(2024, 3, 14) << "March 2024" << int(Qt::Key_Up) << utcMidnight(2024, 3, 7);
        QTest::newRow("new year's eve") << utcMidnight(2024, 12, 31) << "December 2024" << int(Qt::Key_Right)
                                        << utcMidnight(2025, 1, 1);
        QTest::newRow("first of a month, back")
            << utcMidnight(2024, 3, 1) << "March 2024" << int(Qt::Key_Left) << utcMidnight(2024, 2, 29);
        QTest::newRow("next month, same day")
            << utcMidnight(2024, 1, 31) << "January 2024" << int(Qt::Key_PageDown) << utcMidnight(2024, 2, 29);
    }

    void datePickerKeepsTheCalendarDay()
    {
        QFETCH(QDateTime, start);
        QFETCH(QString, month);
        QFETCH(int, key);
        QFETCH(QDateTime, picked);
        QVERIFY(QDateTime(start.date(), QTime(0, 0)).offsetFromUtc() < 0); // local time really is behind

        QObject *picker = make("DatePicker {}");
        QVERIFY(picker);
        // Set before opening, so the picker opens on the start's month.
        picker->setProperty("selectedDate", start);
        QSignalSpy accepted(picker, SIGNAL(accepted(QVariant)));
        QMetaObject::invokeMethod(picker, "open");
        QTRY_VERIFY(picker->property("opened").toBool());
        auto *title = find<QQuickItem>(contentOf(picker), QStringLiteral("monthTitle"));
        QVERIFY(title);
        QCOMPARE(title->property("text").toString(), month);
        // Day cells are named "day-" plus the ISO date. Finding the cell by name also proves the
        // right month is laid out.
        auto *selected =
            find<QQuickItem>(contentOf(picker), QStringLiteral("day-") + start.date().toString(Qt::ISODate));
        QVERIFY(selected);
        QVERIFY(selected->property("selected").toBool());

        // Moves the keyboard selection away from the start cell, then confirms with Return.
        QTest::keyClick(window(), Qt::Key(key));
        QTest::keyClick(window(), Qt::Key_Return);
        QTRY_COMPARE(accepted.count(), 1);
        const QDateTime got = accepted.first().first().toDateTime();
        // Both the signal's argument and the stored property must be the target day at UTC
        // midnight. A local-midnight value would be seven or eight hours off, and off by a
        // different amount on each side of a switch.
        QCOMPARE(got.toUTC(), picked);
        QCOMPARE(picker->property("selectedDate").toDateTime().toUTC(), picked);
        // Accepting also closes the picker.
        QVERIFY(!picker->property("visible").toBool());
    }

    // One dark theme: a switch is brighter on than off, and a drop-down's
    // open list is dark like the rest, never the style's light default.
    void switchesAndDropDownsKeepTheDarkTheme()
    {
        auto *toggle = qobject_cast<QQuickItem *>(make("OrvaneSwitch { text: \"Nudge enabled\" }"));
        QVERIFY(toggle);
        auto *track = toggle->property("indicator").value<QQuickItem *>();
        QVERIFY(track);
        // Reads the track colour afresh on each call, so it reflects the current checked state.
        const auto lightness = [&] { return track->property("color").value<QColor>().lightnessF(); };
        const qreal off = lightness();
        toggle->setProperty("checked", true);
        // On must be lighter by more than 0.3 on the 0 to 1 lightness scale, not merely different.
        QVERIFY2(lightness() > off + 0.3, "on must be the brighter state");

        auto *box = qobject_cast<QQuickItem *>(
            make("OrvaneComboBox { width: 240; model: [\"openai\", \"mistral\", \"llama\"] }"));
        QVERIFY(box);
        // The open list's own background must stay dark, with lightness under 0.2, and its list
        // view must show all three model entries.
        QObject *popup = box->property("popup").value<QObject *>();
        QVERIFY(popup);
        QMetaObject::invokeMethod(popup, "open");
        QTRY_VERIFY(popup->property("opened").toBool());
        auto *ground = popup->property("background").value<QQuickItem *>();
        QVERIFY(ground);
        QVERIFY(ground->property("color").value<QColor>().lightnessF() < 0.2);
        QCOMPARE(popup->property("contentItem").value<QQuickItem *>()->property("count").toInt(), 3);
    }

    // An icon button's tip goes once the button is pressed (the menu it
    // opens would lie under it) and comes back on the next hover. (Hover is
    // switched on here: the offscreen platform reports no pointer that hovers.)
    void iconButtonTipGoesWhenPressed()
    {
        auto *button = qobject_cast<QQuickItem *>(
            make("IconButton { x: 100; y: 100; tip: \"Menu\"; iconName: \"more_vert\"; hoverEnabled: true; "
                 "readonly property bool tipShown: ToolTip.visible }"));
        QVERIFY(button);
        QTRY_VERIFY(button->isVisible() && button->width() > 0);
        const QPoint centre = button->mapToScene(QPointF(button->width() / 2, button->height() / 2)).toPoint();
        // Moving in from a corner first gives the button a real enter event.
        QTest::mouseMove(window(), QPoint(5, 5));
        QTest::mouseMove(window(), centre);
        QTRY_VERIFY(button->property("tipShown").toBool());
        QTest::mousePress(window(), Qt::LeftButton, {}, centre);
        // Checked without waiting: the press hides the tip at once, and the release does not bring
        // it back while the pointer stays put.
        QVERIFY(!button->property("tipShown").toBool());
        QTest::mouseRelease(window(), Qt::LeftButton, {}, centre);
        QVERIFY(!button->property("tipShown").toBool());
        // Only a leave followed by a new enter shows the tip again.
        QTest::mouseMove(window(), QPoint(5, 5));
        QTRY_VERIFY(!button->property("hovered").toBool());
        QTest::mouseMove(window(), centre);
        QTRY_VERIFY(button->property("tipShown").toBool());
    }

    // A date decades away is two clicks off: the month title lists the
    // years of the range, and picking one keeps the day and month (the 29th
    // of February becomes the 28th) within the limits.
    void datePickerChoosesAYear()
    {
        QObject *picker = make("DatePicker {}");
        QVERIFY(picker);
        // The range runs from a December day up to the first day two centuries later. The selected
        // day is the 29th of a leap-year February.
        picker->setProperty("minimumDate", utcMidnight(2026, 12, 18));
        picker->setProperty("maximumDate", utcMidnight(2226, 1, 1));
        picker->setProperty("selectedDate", utcMidnight(2048, 2, 29));
        QSignalSpy accepted(picker, SIGNAL(accepted(QVariant)));
        QMetaObject::invokeMethod(picker, "open");
        QTRY_VERIFY(picker->property("opened").toBool());
        QQuickItem *root = contentOf(picker);
        auto *title = find<QQuickItem>(root, QStringLiteral("monthTitle"));
        QVERIFY(title);
        QCOMPARE(title->property("text").toString(), QStringLiteral("February 2048"));

        // Clicking the month title swaps the day grid for the year grid.
        click(title);
        QTRY_VERIFY(find<QQuickItem>(root, QStringLiteral("yearGrid"))->isVisible());
        QVERIFY(!find<QQuickItem>(root, QStringLiteral("dayGrid"))->isVisible());
        // The list runs from the first year of the range to the last.
        QCOMPARE(picker->property("firstYear").toInt(), 2026);
        QCOMPARE(picker->property("lastYear").toInt(), 2226);
        // It opens around the year on show.
        QTRY_VERIFY(find<QQuickItem>(root, QStringLiteral("year-2046")));
        auto *year2046 = find<QQuickItem>(root, QStringLiteral("year-2046"));
        click(year2046);
        QTRY_VERIFY(find<QQuickItem>(root, QStringLiteral("dayGrid"))->isVisible());
        QCOMPARE(title->property("text").toString(), QStringLiteral("February 2046"));
        // 2046 is not a leap year, so the 29th becomes the 28th.
        QVERIFY(find<QQuickItem>(root, QStringLiteral("day-2046-02-28"))->property("selected").toBool());

        // By keyboard: the title, then a row up in the years (four a row), Enter.
        click(title);
        QTRY_VERIFY(find<QQuickItem>(root, QStringLiteral("yearGrid"))->hasActiveFocus());
        // Four years to a row: Up from 2046 lands on 2042, and Return picks it.
        QTest::keyClick(window(), Qt::Key_Up);
        QTest::keyClick(window(), Qt::Key_Return);
        QTRY_COMPARE(title->property("text").toString(), QStringLiteral("February 2042"));
        // A year whose day lies before the first that can be picked starts at that first day.
        click(title);
        QTRY_VERIFY(find<QQuickItem>(root, QStringLiteral("yearGrid"))->isVisible());
        // February of the first year lies wholly before the minimum, so both the title and the
        // selection move to the minimum's month and day.
        QMetaObject::invokeMethod(picker, "showYear", Q_ARG(QVariant, 2026));
        QCOMPARE(title->property("text").toString(), QStringLiteral("December 2026"));
        QVERIFY(find<QQuickItem>(root, QStringLiteral("day-2026-12-18"))->property("selected").toBool());

        // Return in the day grid accepts the moved-up day.
        QTest::keyClick(window(), Qt::Key_Return);
        QTRY_COMPARE(accepted.count(), 1);
        QCOMPARE(accepted.first().first().toDateTime().toUTC(), utcMidnight(2026, 12, 18));
    }

    // The app's own file dialog (where the desktop draws none), by keyboard
    // alone: Enter opens a folder, Backspace goes back, Enter takes a file;
    // saving adds the suffix, asks before replacing and refuses a path.
    void ownFileDialogWorksByKeyboard()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("sub")));
        // A sub-folder holding one png, plus a png and a text file at the top. The files are
        // created empty.
        for (const char *name : {"sub/deep.png", "a.png", "b.txt"}) {
            QFile file(QDir(dir.path()).filePath(QString::fromLatin1(name)));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        const QUrl folder = QUrl::fromLocalFile(dir.path());

        // forceOwn makes the chooser use its own dialog. The encoded folder URL is spliced into
        // the QML text as a string literal.
        QObject *opener = make(QByteArray(R"qml(FileChooser {
            forceOwn: true; title: "Pick"; nameFilters: ["Images (*.png)", "All files (*)"]
            currentFolder: ")qml") +
                               folder.toEncoded() + "\" }");
        QVERIFY(opener);
        auto *dialog = opener->findChild<QObject *>(QStringLiteral("ownFileDialog"));
        QVERIFY(dialog);
        QSignalSpy picked(opener, SIGNAL(accepted()));
        QSignalSpy cancelled(opener, SIGNAL(rejected()));
        QMetaObject::invokeMethod(opener, "open");
        QTRY_VERIFY(dialog->property("opened").toBool());
        QQuickItem *root = contentOf(dialog);
        auto *list = find<QQuickItem>(root, QStringLiteral("fileDialogList"));
        auto *path = find<QQuickItem>(root, QStringLiteral("fileDialogPath"));
        QVERIFY(list && path);
        QTRY_VERIFY(list->hasActiveFocus());
        QTRY_COMPARE(list->property("count").toInt(), 2); // "sub", "a.png": the text file is filtered out
        // Focus starts on the list with the first entry current, so keys act at once.
        QTRY_COMPARE(list->property("currentIndex").toInt(), 0);

        // Return on "sub" opens it, leaving only deep.png listed. Backspace goes back up to two
        // entries with the first one current again.
        QTest::keyClick(window(), Qt::Key_Return); // into "sub"
        QTRY_VERIFY(path->property("text").toString().endsWith(QStringLiteral("/sub")));
        QTRY_COMPARE(list->property("count").toInt(), 1);
        QTest::keyClick(window(), Qt::Key_Backspace);
        QTRY_COMPARE(list->property("count").toInt(), 2);
        QTRY_COMPARE(list->property("currentIndex").toInt(), 0);
        // Down moves from the folder to a.png, and Return takes it.
        QTest::keyClick(window(), Qt::Key_Down);
        QTest::keyClick(window(), Qt::Key_Return); // "a.png"
        QTRY_COMPARE(picked.count(), 1);
        QCOMPARE(opener->property("selectedFile").toUrl(), QUrl::fromLocalFile(QDir(dir.path()).filePath("a.png")));
        QTRY_VERIFY(!dialog->property("visible").toBool());
        // Accepting emits accepted only, never rejected.
        QCOMPARE(cancelled.count(), 0);

        QObject *saver = make(QByteArray(R"qml(FileChooser {
            forceOwn: true; saving: true; title: "Save"; defaultSuffix: "txt"; nameFilters: ["Text files (*.txt)"]
            currentFolder: ")qml") +
                              folder.toEncoded() + "\" }");
        QVERIFY(saver);
        auto *saveDialog = saver->findChild<QObject *>(QStringLiteral("ownFileDialog"));
        QSignalSpy saved(saver, SIGNAL(accepted()));
        QSignalSpy saveCancelled(saver, SIGNAL(rejected()));
        QMetaObject::invokeMethod(saver, "open");
        QTRY_VERIFY(saveDialog->property("opened").toBool());
        root = contentOf(saveDialog);
        auto *name = find<QQuickItem>(root, QStringLiteral("fileDialogName"));
        auto *problem = find<QQuickItem>(root, QStringLiteral("fileDialogProblem"));
        auto *replace = find<QQuickItem>(root, QStringLiteral("fileDialogReplace"));
        QVERIFY(name && problem && replace);
        QTRY_VERIFY(name->hasActiveFocus());

        // A name that climbs out of the folder is refused: the problem shows and nothing is
        // accepted.
        type("../x");
        QTest::keyClick(window(), Qt::Key_Return);
        QTRY_VERIFY(problem->isVisible());
        QCOMPARE(saved.count(), 0);

        // Clearing the field and typing again hides the problem.
        name->setProperty("text", QString());
        type("b");
        QVERIFY(!problem->isVisible());
        QTest::keyClick(window(), Qt::Key_Return); // b.txt is there: asked first
        QTRY_VERIFY(replace->isVisible());
        QCOMPARE(saved.count(), 0);
        QTest::keyClick(window(), Qt::Key_Return); // replace it
        QTRY_COMPARE(saved.count(), 1);
        // The default suffix was added: b became b.txt.
        QCOMPARE(saver->property("selectedFile").toUrl(), QUrl::fromLocalFile(QDir(dir.path()).filePath("b.txt")));

        QMetaObject::invokeMethod(saver, "open");
        QTRY_VERIFY(saveDialog->property("opened").toBool());
        // Reopening starts without the replace question. The result new.txt, not bnew.txt, shows
        // the name field did not keep the earlier b.
        QVERIFY(!replace->isVisible());
        type("new");
        QTest::keyClick(window(), Qt::Key_Return);
        QTRY_COMPARE(saved.count(), 2);
        QCOMPARE(saver->property("selectedFile").toUrl(), QUrl::fromLocalFile(QDir(dir.path()).filePath("new.txt")));

        QMetaObject::invokeMethod(saver, "open");
        QTRY_VERIFY(saveDialog->property("opened").toBool());
        // Escape on the save dialog is a cancel: rejected fires once and the accepted count is
        // unchanged.
        QTest::keyClick(window(), Qt::Key_Escape);
        QTRY_COMPARE(saveCancelled.count(), 1);
        QCOMPARE(saved.count(), 2);
    }

    // Days past either limit cannot be reached by click, key or month
    // button; a start past a limit comes up at the limit.
    void datePickerStaysInItsRange()
    {
        QObject *picker = make("DatePicker {}");
        QVERIFY(picker);
        // A range inside one month, with a start that lies after the maximum.
        picker->setProperty("minimumDate", utcMidnight(2024, 3, 5));
        picker->setProperty("maximumDate", utcMidnight(2024, 3, 20));
        picker->setProperty("selectedDate", utcMidnight(2024, 4, 2));
        QSignalSpy accepted(picker, SIGNAL(accepted(QVariant)));
        QSignalSpy rejected(picker, SIGNAL(rejected()));
        QMetaObject::invokeMethod(picker, "open");
        QTRY_VERIFY(picker->property("opened").toBool());
        QQuickItem *root = contentOf(picker);
        const auto day = [&](const char *iso) {
            auto *cell = find<QQuickItem>(root, QStringLiteral("day-") + QLatin1String(iso));
            if (!cell)
                qFatal("no cell for %s", iso);
            return cell;
        };
        QVERIFY(find<QQuickItem>(root, QStringLiteral("nextMonth")) &&
                find<QQuickItem>(root, QStringLiteral("okButton")));

        QVERIFY(day("2024-03-20")->property("selected").toBool()); // clamped to the maximum
        // Weeks start on Sunday: 10 March 2024 was one.
        QCOMPARE(day("2024-03-10")->x(), 0.0);
        // Within a week row, x grows from one day to the next.
        QVERIFY(day("2024-03-09")->x() > day("2024-03-08")->x());
        // Both month buttons are disabled because the whole range lies in this one month.
        QVERIFY(!find<QQuickItem>(root, QStringLiteral("nextMonth"))->isEnabled());
        QVERIFY(!find<QQuickItem>(root, QStringLiteral("previousMonth"))->isEnabled());
        // The enabled days run from the minimum to the maximum, both limits included.
        QVERIFY(!day("2024-03-04")->isEnabled());
        QVERIFY(day("2024-03-05")->isEnabled());
        QVERIFY(day("2024-03-20")->isEnabled());
        QVERIFY(!day("2024-03-21")->isEnabled());

        // Clicking a disabled day leaves the selection where it was.
        click(day("2024-03-21"));
        QVERIFY(day("2024-03-20")->property("selected").toBool());
        click(day("2024-03-06"));
        QVERIFY(day("2024-03-06")->property("selected").toBool());
        QTest::keyClick(window(), Qt::Key_Left);
        QTest::keyClick(window(), Qt::Key_Left); // would be the 4th
        QTest::keyClick(window(), Qt::Key_Up);   // would be in February
        // From the 6th, the first Left reaches the 5th. The second Left and the Up would leave the
        // range, so they are ignored.
        QVERIFY(day("2024-03-05")->property("selected").toBool());
        // The OK button accepts the current day.
        click(find<QQuickItem>(root, QStringLiteral("okButton")));
        QTRY_COMPARE(accepted.count(), 1);
        QCOMPARE(accepted.first().first().toDateTime().toUTC(), utcMidnight(2024, 3, 5));
        QCOMPARE(rejected.count(), 0);

        // Esc is a cancel: no date, the selection as it was.
        QMetaObject::invokeMethod(picker, "open");
        QTRY_VERIFY(picker->property("opened").toBool());
        // Moving and then pressing Escape rejects, and selectedDate stays at the last accepted day
        // rather than the moved one.
        QTest::keyClick(window(), Qt::Key_Right);
        QTest::keyClick(window(), Qt::Key_Escape);
        QTRY_COMPARE(rejected.count(), 1);
        QCOMPARE(accepted.count(), 1);
        QCOMPARE(picker->property("selectedDate").toDateTime().toUTC(), utcMidnight(2024, 3, 5));
    }

    void softwareRasterizersAreRecognised_data()
    {
        // Known software renderer names count as software. Hardware driver strings do not, even
        // when they mention LLVM, and neither does a virtual GPU that passes through to a host GPU
        // or an empty string from a missing context.
        QTest::addColumn<QString>("renderer");
        QTest::addColumn<bool>("software");
        QTest::newRow("llvmpipe") << "llvmpipe (LLVM 15.0.6, 256 bits)" << true;
        QTest::newRow("softpipe") << "softpipe" << true;
        QTest::newRow("classic swrast") << "Software Rasterizer" << true;
        QTest::newRow("windows fallback") << "GDI Generic" << true;
        QTest::newRow("intel") << "Mesa Intel(R) UHD Graphics 620 (KBL GT2)" << false;
        QTest::newRow("amd") << "AMD Radeon RX 6600 (radeonsi, navi23, LLVM 15.0.6, DRM 3.49)" << false;
        QTest::newRow("nvidia") << "NVIDIA GeForce RTX 3060/PCIe/SSE2" << false;
        QTest::newRow("virgl on a host gpu") << "virgl (AMD Radeon)" << false;
        QTest::newRow("no context") << "" << false;
    }

    void softwareRasterizersAreRecognised()
    {
        QFETCH(QString, renderer);
        QFETCH(bool, software);
        QCOMPARE(isSoftwareRasterizer(renderer), software);
    }

    // A GPU needs a device node; a machine without one goes to the software
    // renderer without loading any OpenGL.
    void gpuDeviceNodesAreFound_data()
    {
        QTest::addColumn<QStringList>("nodes");
        QTest::addColumn<bool>("gpu");
        // Only a device file counts: an empty dri folder, a by-path folder and an unrelated node
        // do not. A render node, a card node or the vendor's control nodes do.
        QTest::newRow("none") << QStringList{} << false;
        QTest::newRow("empty dri folder") << QStringList{QStringLiteral("dri/")} << false;
        QTest::newRow("unrelated nodes") << QStringList{QStringLiteral("null"), QStringLiteral("dri/by-path/")}
                                         << false;
        QTest::newRow("render node") << QStringList{QStringLiteral("dri/renderD128")} << true;
        QTest::newRow("card only") << QStringList{QStringLiteral("dri/card0")} << true;
        QTest::newRow("nvidia") << QStringList{QStringLiteral("nvidiactl"), QStringLiteral("nvidia0")} << true;
    }

    void gpuDeviceNodesAreFound()
    {
        QFETCH(QStringList, nodes);
        QFETCH(bool, gpu);
        QTemporaryDir dev;
        QVERIFY(dev.isValid());
        // Names ending in a slash become folders; anything else becomes an empty file, with its
        // parent folders made first. All of it goes inside a temporary directory that is passed as
        // the device root.
        for (const QString &node : nodes) {
            const QString path = dev.filePath(node);
            if (node.endsWith(QLatin1Char('/'))) {
                QVERIFY(QDir().mkpath(path));
            } else {
                QVERIFY(QDir().mkpath(QFileInfo(path).path()));
                QFile file(path);
                QVERIFY(file.open(QIODevice::WriteOnly));
            }
        }
        QCOMPARE(hasGpuDeviceNodes(dev.path()), gpu);
    }
};

int main(int argc, char **argv)
{
    // Before anything reads the local zone (the JS engine keeps it).
    qputenv("TZ", "America/Los_Angeles");
    // tzset makes the C library pick up the TZ just set at once.
    tzset();
    // Offscreen by default, so the tests run without a display, while a platform already named in
    // the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // Run once on the QGuiApplication, before the test object exists and before any test builds an
    // OrvaneApp.
    OrvaneApp::configure(app);
    ComponentsTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "components_test.moc"
