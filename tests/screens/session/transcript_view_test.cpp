// The session's transcript as drawn: a long conversation woken from a
// loopback node keeps every bubble on its side and at its width while the
// list recycles its rows through jumps end → start → end, and the bar, the
// wheel and the keys move it as a desktop user expects.
#include "support/http_test_server.h"

#include "navigator.h"
#include "orvane_app.h"
#include "platform/memory/memory_platform.h"
#include "screens/session/session_screen.h"
#include "services/files/image_catalog.h"
#include "vault/crypto.h"

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QTest>
#include <QWheelEvent>

#include <functional>

using namespace orvane;
using namespace orvane::test;

namespace {

// What a row of the long conversation says: short, medium and long texts in
// turn, so a bubble reused for another row must change its width.
QString turnText(const char *who, int i)
{
    switch (i % 3) {
    case 0:
        return QStringLiteral("%1 %2").arg(QString::fromLatin1(who)).arg(i);
    case 1:
        return QStringLiteral("%1 %2: ").arg(QString::fromLatin1(who)).arg(i) +
               QStringLiteral("a longer thought that wraps over several lines of the bubble ").repeated(4);
    default:
        return QStringLiteral("%1 %2, a middling sentence.").arg(QString::fromLatin1(who)).arg(i);
    }
}

QByteArray pngBytes(QColor colour)
{
    QImage image(64, 40, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

} // namespace

class TranscriptViewTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<OrvaneApp> m_app;
    std::unique_ptr<HttpTestServer> m_node;
    std::unique_ptr<MemoryPlatform> m_platform;
    QPointer<SessionScreen> m_screen;
    int m_wakeTurns = 0;
    // The width each message's bubble had when it was first drawn, by key.
    QHash<quint64, qreal> m_firstWidth;

    QQuickWindow *window() const { return m_app->window(); }

    // Types plain ASCII into the focused item, one key at a time.
    void typeText(const QString &text)
    {
        for (const QChar c : text)
            QTest::keyClick(window(), c.toLatin1());
    }
    QQuickItem *list() const { return window()->findChild<QQuickItem *>(QStringLiteral("transcript")); }

    static QQuickItem *findItem(QQuickItem *root, const QString &name)
    {
        for (QQuickItem *child : root->childItems()) {
            if (child->objectName() == name)
                return child;
            if (QQuickItem *hit = findItem(child, name))
                return hit;
        }
        return nullptr;
    }

    QString pictureUrl(int i) const { return m_node->base() + QStringLiteral("/img/%1.png").arg(i); }

    void startNode()
    {
        m_node = std::make_unique<HttpTestServer>([this](const HttpRequest &request) -> HttpReply {
            if (request.path == QLatin1String("/wake")) {
                nlohmann::ordered_json history = nlohmann::ordered_json::array();
                for (int i = 0; i < m_wakeTurns; ++i)
                    history.push_back(
                        {{"u", turnText("you", i).toStdString()}, {"b", turnText("being", i + 1).toStdString()}});
                return HttpReply::json(200,
                                       QByteArray::fromStdString(nlohmann::ordered_json{{"history", history}}.dump()));
            }
            if (request.path == QLatin1String("/being_info"))
                return HttpReply::json(200, R"({"name":"Atlas","is_owner":true})");
            if (request.path == QLatin1String("/pr/list"))
                return HttpReply::json(200, R"({"prs":[]})");
            if (request.path == QLatin1String("/talk")) {
                static int picture = 100;
                const QByteArray url = pictureUrl(picture++).toUtf8();
                return HttpReply::json(200, R"({"reply":"here is one","images":[")" + url + R"("]})");
            }
            if (request.path.startsWith(QLatin1String("/img/")))
                return HttpReply{200, pngBytes(request.path.contains(QLatin1Char('1')) ? Qt::darkCyan : Qt::darkRed),
                                 "image/png"};
            if (request.path == QLatin1String("/leave"))
                return HttpReply::json(200, R"({"ok":true})");
            return HttpReply::json(404, R"({"detail":"no"})");
        });
    }

    // Opens the being's page on the loopback node and waits for the wake.
    void openSession(int wakeTurns, int cataloguedPictures)
    {
        m_wakeTurns = wakeTurns;
        for (int i = 0; i < cataloguedPictures; ++i)
            ImageCatalog::add(m_platform->platform().preferences, QStringLiteral("atlas"), {pictureUrl(i)},
                              QStringLiteral("picture %1").arg(i));
        Navigator *navigator = m_app->navigator();
        const auto identity = OrvaneIdentity::fromSeed(vault::SecretBytes(QByteArray(32, '\x05')));
        m_screen =
            new SessionScreen(m_platform->platform(), OrvaneNode(m_node->base(), identity, m_platform->platform()),
                              QStringLiteral("atlas"), true, navigator);
        navigator->setRoot(Route::Session, m_screen);
        QTRY_VERIFY2_WITH_TIMEOUT(!m_screen->waking() || !m_screen->wakeError().isEmpty(),
                                  qPrintable(m_screen->loadingText()), 20000);
        QVERIFY2(!m_screen->waking(), qPrintable(m_screen->wakeError()));
        QQuickItem *transcript = list();
        QVERIFY(transcript);
        QTRY_VERIFY(transcript->isVisible() && transcript->opacity() == 1.0);
    }

    // Every bubble the list shows against its row: the side, the width
    // against the row's kind and against its first drawing, and what the
    // reused content shows. False with `why` set at the first mismatch.
    bool bubblesMatchTheirRows(QString *why, int *checked)
    {
        QQuickItem *transcript = list();
        auto *content = transcript->property("contentItem").value<QQuickItem *>();
        const qreal top = transcript->property("contentY").toReal();
        const qreal bottom = top + transcript->height();
        TranscriptModel *model = m_screen->transcript();
        *checked = 0;
        for (QQuickItem *entry : content->childItems()) {
            QQuickItem *frame = findItem(entry, QStringLiteral("bubble"));
            if (!frame || !entry->isVisible() || entry->y() + entry->height() <= top || entry->y() >= bottom)
                continue;
            const quint64 key = entry->property("key").toULongLong();
            const int row = model->rowOf(key);
            if (row < 0) {
                *why = QStringLiteral("a bubble for a gone message %1").arg(key);
                return false;
            }
            const ChatLine line = model->lineAt(row);
            const bool mine = line.from == ChatLine::From::You;
            const bool picture = !line.image.isEmpty();
            const QString at = QStringLiteral("row %1 (%2): ").arg(row).arg(picture ? line.image : line.text.left(20));
            const qreal maxBubble = std::floor(entry->width() * 0.78);
            const qreal left = frame->x();
            const qreal right = frame->x() + frame->width();
            if (entry->property("mine").toBool() != mine) {
                *why = at + QStringLiteral("drawn on the wrong side");
                return false;
            }
            if (mine ? qAbs(right - entry->width()) > 0.5 : qAbs(left) > 0.5) {
                *why = at + QStringLiteral("bubble spans %1..%2 of %3").arg(left).arg(right).arg(entry->width());
                return false;
            }
            if (frame->width() > maxBubble + 0.5 || frame->width() < 20) {
                *why = at + QStringLiteral("bubble %1 wide, at most %2").arg(frame->width()).arg(maxBubble);
                return false;
            }
            const bool longText = !picture && line.text.size() > 100;
            const bool shortText = !picture && line.text.size() < 12;
            if ((picture || longText) && qAbs(frame->width() - maxBubble) > 0.5) {
                *why = at + QStringLiteral("a full bubble is %1 wide, not %2").arg(frame->width()).arg(maxBubble);
                return false;
            }
            if (shortText && frame->width() > entry->width() * 0.4) {
                *why = at + QStringLiteral("a short text in a bubble %1 wide").arg(frame->width());
                return false;
            }
            const auto first = m_firstWidth.constFind(key);
            if (first == m_firstWidth.constEnd())
                m_firstWidth.insert(key, frame->width());
            else if (qAbs(*first - frame->width()) > 0.5) {
                *why = at + QStringLiteral("was %1 wide, now %2").arg(*first).arg(frame->width());
                return false;
            }
            // The reused content shows this row, not the one before.
            QQuickItem *image = findItem(entry, QStringLiteral("picture"));
            QQuickItem *words = findItem(entry, QStringLiteral("words"));
            if (picture != (image != nullptr) || picture == (words != nullptr)) {
                *why = at + QStringLiteral("shows the other kind of content");
                return false;
            }
            if (picture &&
                !QUrl::fromPercentEncoding(image->property("source").toUrl().toEncoded()).endsWith(line.image)) {
                *why = at + QStringLiteral("shows ") + image->property("source").toString();
                return false;
            }
            if (!picture && words->property("text").toString() != line.text) {
                *why = at + QStringLiteral("shows \"%1\"").arg(words->property("text").toString().left(20));
                return false;
            }
            ++*checked;
        }
        return *checked > 0 || (*why = QStringLiteral("no bubble in view"), false);
    }

    // Every bubble in view matches its row once the list has settled.
    void expectBubblesMatch(const char *where)
    {
        QString why;
        int checked = 0;
        QTRY_VERIFY2(bubblesMatchTheirRows(&why, &checked), qPrintable(QString::fromLatin1(where) + ": " + why));
        QVERIFY2(checked >= 3, where);
    }

    // The drawn bubble of a row, if the list has one in view.
    QQuickItem *bubbleOfRow(int row) const
    {
        QQuickItem *transcript = list();
        const qreal top = transcript->property("contentY").toReal();
        const qreal bottom = top + transcript->height();
        const auto key = m_screen->transcript()->keyAt(row);
        for (QQuickItem *entry : transcript->property("contentItem").value<QQuickItem *>()->childItems())
            if (entry->isVisible() && findItem(entry, QStringLiteral("bubble")) &&
                entry->property("key").toULongLong() == key && entry->y() + entry->height() > top &&
                entry->y() < bottom)
                return entry;
        return nullptr;
    }
    // The bubble drawn as the search's match, if any.
    QQuickItem *findMatchBubble() const
    {
        for (QQuickItem *entry : list()->property("contentItem").value<QQuickItem *>()->childItems())
            if (entry->isVisible() && entry->property("found").toBool())
                return entry;
        return nullptr;
    }
    // The search's current match is `row`, in view and the only one ringed.
    void expectMatchShown(int row)
    {
        QCOMPARE(m_screen->search()->currentRow(), row);
        QTRY_VERIFY2(bubbleOfRow(row), qPrintable(QStringLiteral("row %1 not in view").arg(row)));
        QQuickItem *entry = bubbleOfRow(row);
        QVERIFY(entry->property("found").toBool());
        QCOMPARE(findMatchBubble(), entry);
        QCOMPARE(
            findItem(entry, QStringLiteral("bubble"))->property("border").value<QObject *>()->property("width").toInt(),
            2);
    }

    qreal contentY() const { return list()->property("contentY").toReal(); }
    bool atEnd() const { return list()->property("atYEnd").toBool(); }
    bool atBeginning() const { return list()->property("atYBeginning").toBool(); }

    void wheel(int angle)
    {
        QQuickItem *transcript = list();
        const QPointF at = transcript->mapToScene(QPointF(transcript->width() / 2, transcript->height() / 2));
        QWheelEvent event(at, window()->mapToGlobal(at), QPoint(), QPoint(0, angle), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QGuiApplication::sendEvent(window(), &event);
    }

private Q_SLOTS:
    void init()
    {
        QTest::failOnWarning(QRegularExpression(QStringLiteral("ReferenceError|TypeError")));
        m_platform = std::make_unique<MemoryPlatform>();
        startNode();
        m_app = std::make_unique<OrvaneApp>();
        QVERIFY(m_app->load());
        m_app->setPlatform(m_platform->platform());
        // A desktop window, wide enough for the bubbles to differ in width.
        window()->resize(820, 640);
        window()->show();
        QVERIFY(QTest::qWaitForWindowExposed(window()));
        m_firstWidth.clear();
    }

    void cleanup()
    {
        m_app.reset();
        m_node.reset();
        m_platform.reset();
    }

    void bubblesKeepSideAndWidthThroughJumps()
    {
        openSession(300, 12);
        if (QTest::currentTestFailed())
            return;
        // Turns with pictures after the catalogued ones, typed on the page.
        for (int i = 0; i < 3; ++i) {
            QVERIFY(m_screen->send(QStringLiteral("draw %1").arg(i)));
            QTRY_VERIFY(!m_screen->busy());
        }
        const int rows = m_screen->transcript()->count();
        QCOMPARE(rows, 600 + 12 + 3 * 3);
        QTRY_VERIFY(atEnd());
        expectBubblesMatch("the end");

        QQuickItem *transcript = list();
        const auto jump = [&](int row, int mode) {
            QMetaObject::invokeMethod(transcript, "positionViewAtIndex", Q_ARG(int, row), Q_ARG(int, mode));
        };
        constexpr int beginning = 0, centre = 1, end = 2;
        const struct {
            const char *where;
            std::function<void()> go;
        } jumps[] = {
            {"start", [&] { QMetaObject::invokeMethod(transcript, "positionViewAtBeginning"); }},
            {"row 301", [&] { jump(301, centre); }},
            {"end again", [&] { QMetaObject::invokeMethod(transcript, "positionViewAtEnd"); }},
            {"the pictures' start", [&] { jump(600, beginning); }},
            {"row 2", [&] { jump(2, end); }},
            {"content top", [&] { transcript->setProperty("contentY", transcript->property("originY")); }},
            {"a third down",
             [&] {
                 transcript->setProperty("contentY", transcript->property("originY").toReal() +
                                                         transcript->property("contentHeight").toReal() / 3);
             }},
            {"the last row", [&] { jump(rows - 1, end); }},
        };
        for (const auto &step : jumps) {
            step.go();
            expectBubblesMatch(step.where);
        }
        QVERIFY(m_firstWidth.size() > 30);
        // A long conversation from a node that sent more than a page: nothing
        // says older turns were left out.
        QMetaObject::invokeMethod(transcript, "positionViewAtBeginning");
        QQuickItem *note = findItem(transcript, QStringLiteral("olderTurnsNote"));
        QVERIFY(note);
        QVERIFY(!note->isVisible());
    }

    void barWheelAndKeysScrollTheTranscript()
    {
        openSession(SessionScreen::kWakePageTurns, 0);
        if (QTest::currentTestFailed())
            return;
        QQuickItem *transcript = list();
        QTRY_VERIFY(atEnd());

        // The bar is always shown on a desktop, with a thumb big enough to grab.
        auto *bar = window()->findChild<QQuickItem *>(QStringLiteral("transcriptBar"));
        QVERIFY(bar);
        QVERIFY(bar->isVisible());
        QCOMPARE(bar->property("policy").toInt(), 2); // ScrollBar.AlwaysOn
        auto *thumb = bar->property("contentItem").value<QQuickItem *>();
        QVERIFY(thumb);
        QTRY_VERIFY2(thumb->height() >= 40, qPrintable(QString::number(thumb->height())));
        // The user's bubbles stay clear of it.
        expectBubblesMatch("the end");
        for (QQuickItem *entry : transcript->property("contentItem").value<QQuickItem *>()->childItems())
            if (entry->isVisible() && findItem(entry, QStringLiteral("bubble")))
                QVERIFY(entry->mapToScene(QPointF(entry->width(), 0)).x() <= bar->mapToScene(QPointF(0, 0)).x());

        // One notch of the wheel: three lines of text, either way.
        const qreal step = 3 * std::round(15 * 1.4);
        const qreal before = contentY();
        wheel(120);
        QTRY_COMPARE(contentY(), before - step);
        wheel(-120);
        QTRY_COMPARE(contentY(), before);

        // In the input line Home and End move the cursor; with Ctrl, and the
        // page keys, they scroll the conversation.
        auto *input = window()->findChild<QQuickItem *>(QStringLiteral("input"));
        QVERIFY(input);
        QTRY_VERIFY(input->hasActiveFocus());
        typeText(QStringLiteral("abc"));
        QTest::keyClick(window(), Qt::Key_Home);
        QCOMPARE(input->property("cursorPosition").toInt(), 0);
        QVERIFY(atEnd());
        QTest::keyClick(window(), Qt::Key_PageUp);
        QTRY_VERIFY(contentY() < before - transcript->height() / 2);
        QTest::keyClick(window(), Qt::Key_Home, Qt::ControlModifier);
        QTRY_VERIFY(atBeginning());
        QCOMPARE(input->property("text").toString(), QStringLiteral("abc"));
        // The top says the node sent only its newest page of turns.
        QQuickItem *note = findItem(transcript, QStringLiteral("olderTurnsNote"));
        QVERIFY(note);
        QTRY_VERIFY(note->isVisible());
        QVERIFY(note->mapToScene(QPointF(0, 0)).y() >= transcript->mapToScene(QPointF(0, 0)).y() - 0.5);
        QTest::keyClick(window(), Qt::Key_End, Qt::ControlModifier);
        QTRY_VERIFY(atEnd());
        QTest::keyClick(window(), Qt::Key_End);
        QCOMPARE(input->property("cursorPosition").toInt(), 3);

        // On the conversation itself (Shift+Tab from the input line), the keys
        // need no Ctrl, and a ring shows where the keyboard is.
        QTest::keyClick(window(), Qt::Key_Backtab);
        QTRY_VERIFY(transcript->hasActiveFocus());
        QTest::keyClick(window(), Qt::Key_Home);
        QTRY_VERIFY(atBeginning());
        const qreal top = contentY();
        QTest::keyClick(window(), Qt::Key_PageDown);
        QTRY_VERIFY(contentY() > top + transcript->height() / 2);
        QTest::keyClick(window(), Qt::Key_End);
        QTRY_VERIFY(atEnd());
        expectBubblesMatch("the end after the keys");
    }

    // Ctrl+F finds words anywhere in the conversation, not only in the rows
    // the list has drawn: the bar counts the matches from the newest, Enter
    // and Shift+Enter walk them with wrapping, the list shows each one
    // ringed, and Escape gives the keyboard back to the input line.
    void searchFindsWalksAndCloses()
    {
        openSession(300, 0);
        if (QTest::currentTestFailed())
            return;
        QTRY_VERIFY(atEnd());
        auto *bar = window()->findChild<QQuickItem *>(QStringLiteral("searchBar"));
        auto *field = window()->findChild<QQuickItem *>(QStringLiteral("searchField"));
        auto *count = window()->findChild<QQuickItem *>(QStringLiteral("searchCount"));
        auto *input = window()->findChild<QQuickItem *>(QStringLiteral("input"));
        QVERIFY(bar && field && count && input);
        QVERIFY(!bar->isVisible());

        QTest::keySequence(window(), QKeySequence::Find);
        QTRY_VERIFY(bar->isVisible());
        QTRY_VERIFY(field->hasActiveFocus());
        // "you 15" and "you 150" to "you 159": eleven of the user's turns, the
        // newest (row 318) first.
        typeText(QStringLiteral("You 15"));
        QTRY_COMPARE(count->property("text").toString(), QStringLiteral("1 of 11"));
        expectMatchShown(318);

        const struct {
            Qt::Key key;
            Qt::KeyboardModifiers modifiers;
            const char *count;
            int row;
        } steps[] = {
            {Qt::Key_Return, Qt::NoModifier, "2 of 11", 316},
            {Qt::Key_Return, Qt::ShiftModifier, "1 of 11", 318},
            // Before the newest: round to the oldest, "you 15" at row 30.
            {Qt::Key_Return, Qt::ShiftModifier, "11 of 11", 30},
            {Qt::Key_Enter, Qt::NoModifier, "1 of 11", 318},
            {Qt::Key_F3, Qt::NoModifier, "2 of 11", 316},
            {Qt::Key_F3, Qt::ShiftModifier, "1 of 11", 318},
        };
        for (const auto &step : steps) {
            QTest::keyClick(window(), step.key, step.modifiers);
            QTRY_COMPARE(count->property("text").toString(), QString::fromLatin1(step.count));
            expectMatchShown(step.row);
            if (QTest::currentTestFailed())
                return;
        }

        typeText(QStringLiteral("x"));
        QTRY_COMPARE(count->property("text").toString(), QStringLiteral("No matches"));
        QCOMPARE(m_screen->search()->currentRow(), -1);

        QTest::keyClick(window(), Qt::Key_Escape);
        QTRY_VERIFY(!bar->isVisible());
        QTRY_VERIFY(input->hasActiveFocus());
        QVERIFY(m_screen->search()->query().isEmpty());
        // Closed, nothing is ringed any more.
        QVERIFY(!findMatchBubble());
    }

    // A message's text is selected with the mouse and copied with Ctrl+C, and
    // its menu copies the whole of it, without the list losing its wheel.
    void textSelectsAndCopies()
    {
        openSession(SessionScreen::kWakePageTurns, 0);
        if (QTest::currentTestFailed())
            return;
        QTRY_VERIFY(atEnd());
        expectBubblesMatch("the end");
        // The user's last long turn: "you 49: a longer thought…".
        QQuickItem *entry = bubbleOfRow(2 * 49);
        QVERIFY(entry);
        QQuickItem *words = findItem(entry, QStringLiteral("words"));
        QVERIFY(words);
        QVERIFY(words->property("selectByMouse").toBool());
        QVERIFY(words->property("readOnly").toBool());
        const QString text = m_screen->transcript()->lineAt(2 * 49).text;
        QCOMPARE(words->property("text").toString(), text);
        // Its lines 1.4 times as far apart as one line alone (a TextEdit has
        // no lineHeight of its own).
        QQuickItem *oneLine = findItem(entry, QStringLiteral("measure"));
        QVERIFY(oneLine);
        const int lines = words->property("lineCount").toInt();
        QVERIFY(lines >= 2);
        QVERIFY2(
            qAbs(words->height() / lines - 1.4 * oneLine->height()) <= 1.5,
            qPrintable(
                QStringLiteral("%1 lines in %2, one alone %3").arg(lines).arg(words->height()).arg(oneLine->height())));

        // A drag over the first line selects part of it; Ctrl+C copies that.
        const QPointF start = words->mapToScene(QPointF(2, 8));
        const QPointF stop = words->mapToScene(QPointF(words->width() / 2, 8));
        QTest::mousePress(window(), Qt::LeftButton, {}, start.toPoint());
        for (int i = 1; i <= 5; ++i)
            QTest::mouseMove(window(), (start + (stop - start) * i / 5).toPoint());
        QTest::mouseRelease(window(), Qt::LeftButton, {}, stop.toPoint());
        const QString selected = words->property("selectedText").toString();
        QVERIFY2(selected.size() > 3, qPrintable(selected));
        QVERIFY(text.startsWith(selected));
        QTRY_VERIFY(words->hasActiveFocus());
        QGuiApplication::clipboard()->clear();
        QTest::keySequence(window(), QKeySequence::Copy);
        QCOMPARE(QGuiApplication::clipboard()->text(), selected);

        // The right button on the bubble: "Copy text" copies all of it, as an
        // ordinary copy (never cleared later).
        const QPointF inside = words->mapToScene(QPointF(words->width() / 2, words->height() / 2));
        QTest::mouseClick(window(), Qt::RightButton, {}, inside.toPoint());
        auto *menu = m_app->window()->findChild<QObject *>(QStringLiteral("textMenu"));
        QVERIFY(menu);
        QTRY_VERIFY(menu->property("opened").toBool());
        auto *copy = menu->findChild<QQuickItem *>(QStringLiteral("copyText"));
        QVERIFY(copy);
        QTRY_VERIFY(copy->isVisible() && copy->width() > 0);
        QTest::mouseClick(window(), Qt::LeftButton, {}, copy->mapToScene(copy->boundingRect().center()).toPoint());
        QTRY_VERIFY(!menu->property("opened").toBool());
        QCOMPARE(m_platform->clipboard->text(), text);
        QVERIFY(!m_platform->clipboard->secret());

        // The wheel over a text still scrolls the conversation.
        const qreal before = contentY();
        wheel(120);
        QTRY_VERIFY(contentY() < before);
        expectBubblesMatch("after the wheel");
    }
};

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    OrvaneApp::configure(app);
    vault::initialize();
    TranscriptViewTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "transcript_view_test.moc"
