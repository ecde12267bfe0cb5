// The app's window and shared building blocks, loaded offscreen.
#include "orvane_app.h"
#include "ui/gradient_title.h"
#include "ui/theme.h"

#include <QElapsedTimer>
#include <QFontInfo>
#include <QGuiApplication>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

using namespace orvane;

// Qt Test calls init before and cleanup after every private slot, so each test gets a fresh
// OrvaneApp. No window, toast or timing setting carries over between tests.
class UiTest : public QObject {
    Q_OBJECT

private:
    // Owns the app. The window and QML engine the helpers reach live only as long as this pointer,
    // which cleanup resets.
    std::unique_ptr<OrvaneApp> m_app;

    QQuickWindow *window() const { return m_app->window(); }

    // Reads the window's QML property that holds the toast manager. The conversion yields null if
    // the property is absent or holds no object.
    QObject *toasts() { return window()->property("toasts").value<QObject *>(); }

    // Shows a toast through the window's own function (the overlay path).
    QQuickItem *toast(const QString &message, bool err = false)
    {
        QVariant result;
        // QML functions take and return QVariant, so the message and flag are wrapped and the
        // returned item is unwrapped. A failed call leaves result invalid, the helper returns
        // null, and the tests catch that with QVERIFY.
        QMetaObject::invokeMethod(window(), "toast", Q_RETURN_ARG(QVariant, result), Q_ARG(QVariant, message),
                                  Q_ARG(QVariant, err));
        return result.value<QQuickItem *>();
    }

    // Shows a toast found from an item deep inside a screen.
    QQuickItem *toastFrom(QQuickItem *item, const QString &message)
    {
        QVariant result;
        // Unlike toast, this passes the calling item first. toastLifeCycle shows the toast still
        // lands on the window's overlay layer rather than under that item.
        QMetaObject::invokeMethod(toasts(), "toast", Q_RETURN_ARG(QVariant, result),
                                  Q_ARG(QVariant, QVariant::fromValue(item)), Q_ARG(QVariant, message),
                                  Q_ARG(QVariant, false));
        return result.value<QQuickItem *>();
    }

    QQuickItem *overlay() const { return window()->property("overlayLayer").value<QQuickItem *>(); }

private Q_SLOTS:
    void init()
    {
        m_app = std::make_unique<OrvaneApp>();
        QVERIFY(m_app->load());
        window()->show();
        // Waiting for exposure lets layout settle, so the sizes and scene positions the tests read
        // are final.
        QVERIFY(QTest::qWaitForWindowExposed(window()));
        // Toasts run at normal speed for every test; toastLifeCycle sets its own slower scale
        // after this.
        toasts()->setProperty("timeScale", 1.0);
    }

    void cleanup() { m_app.reset(); }

    void homeShowsTitleAndTagline()
    {
        QCOMPARE(window()->title(), QStringLiteral("ORVANE"));
        QCOMPARE(window()->color(), Theme::background());
        QVERIFY(window()->width() < window()->height()); // portrait

        auto *title = window()->findChild<GradientTitle *>(QStringLiteral("title"));
        QVERIFY(title);
        QCOMPARE(title->text(), QStringLiteral("ORVANE"));
        QCOMPARE(title->size(), 46.0);
        QCOMPARE(title->letterSpacing(), 10.0);
        QVERIFY(title->isVisible());
        QVERIFY(title->width() > 0 && title->height() > 0);
        // QFontInfo reports the font actually matched rather than the one requested, so a family
        // or weight that failed to load shows up here.
        QCOMPARE(QFontInfo(title->font()).family(), QStringLiteral("Roboto"));
        QCOMPARE(QFontInfo(title->font()).weight(), int(QFont::Black));

        auto *tagline = window()->findChild<QQuickItem *>(QStringLiteral("tagline"));
        QVERIFY(tagline);
        QCOMPARE(tagline->property("text").toString(), QStringLiteral("Beings that don't die"));
        QCOMPARE(tagline->property("color").value<QColor>(), Theme::muted());

        // Centred: the title's middle is the window's middle (within the
        // trailing letter space), and it sits above the tagline.
        const QPointF t = title->mapToScene(QPointF(title->width() / 2, 0));
        const QPointF g = tagline->mapToScene(QPointF(tagline->width() / 2, 0));
        QVERIFY(qAbs(t.x() - window()->width() / 2.0) <= 6);
        QVERIFY(qAbs(g.x() - window()->width() / 2.0) <= 6);
        QVERIFY(t.y() < g.y());
    }

    void toastLook_data()
    {
        QTest::addColumn<bool>("err");
        QTest::addColumn<QColor>("ground");
        QTest::addColumn<QColor>("border");
        QTest::addColumn<QColor>("text");
        QColor halfAccent = Theme::accent();
        // Half the accent's alpha is the expected border for a normal toast.
        halfAccent.setAlphaF(0.5);
        QTest::newRow("normal") << false << Theme::surface() << halfAccent << Theme::text();
        QTest::newRow("error") << true << Theme::dangerGround() << Theme::danger() << Theme::dangerText();
    }

    void toastLook()
    {
        QFETCH(bool, err);
        QFETCH(QColor, ground);
        QFETCH(QColor, border);
        QFETCH(QColor, text);

        QQuickItem *shortToast = toast(QStringLiteral("Saved"), err);
        QVERIFY(shortToast);
        auto *panel = shortToast->findChild<QQuickItem *>(QStringLiteral("toastPanel"));
        auto *label = shortToast->findChild<QQuickItem *>(QStringLiteral("toastText"));
        QVERIFY(panel && label);
        QCOMPARE(panel->property("color").value<QColor>(), ground);
        // The border is a grouped QML property, so it is reached as an object whose color is then
        // read.
        const QColor actualBorder = panel->property("border").value<QObject *>()->property("color").value<QColor>();
        // The colour is compared in two parts because alpha is rounded in storage. For example,
        // 0.5 kept as 128 of 255 reads back as about 0.502, so an exact QColor comparison could
        // fail where rgb plus a 0.01 alpha tolerance passes.
        QCOMPARE(actualBorder.rgb(), border.rgb());
        QVERIFY(qAbs(actualBorder.alphaF() - border.alphaF()) < 0.01);
        QCOMPARE(label->property("color").value<QColor>(), text);

        // Pinned to the top, 16 px from each side, 12 px down.
        const QPointF topLeft = shortToast->mapToScene(QPointF(0, 0));
        QCOMPARE(topLeft, QPointF(16, 12));
        // The 32 is the 16 px margin on each side, so the width follows the window.
        QCOMPARE(shortToast->width(), window()->width() - 32.0);

        // A long message wraps: the panel grows downward, not wider.
        QQuickItem *longToast = toast(QStringLiteral("word ").repeated(60), err);
        QVERIFY(longToast);
        QCOMPARE(longToast->width(), shortToast->width());
        QVERIFY(longToast->height() > 2 * shortToast->height());
        QCOMPARE(longToast->mapToScene(QPointF(0, 0)), topLeft);
    }

    void toastLifeCycle()
    {
        // Half speed throughout: 1.5 s of life, the second toast 0.5 s later.
        toasts()->setProperty("timeScale", 0.5);
        auto *title = window()->findChild<QQuickItem *>(QStringLiteral("title"));

        QElapsedTimer clock;
        clock.start();
        // QPointer clears itself when the toast item is destroyed, which is how the later waits
        // see a toast go away.
        QPointer<QQuickItem> first = toastFrom(title, QStringLiteral("first"));
        QVERIFY(first);
        QCOMPARE(first->parentItem(), overlay()); // found from inside the screen
        QCOMPARE(first->opacity(), 0.0);          // fades in from transparent
        // The toast must reach full opacity within 2 s.
        QTRY_COMPARE_WITH_TIMEOUT(first->opacity(), 1.0, 2000);

        // This sleeps only for what remains of the 0.5 s since the clock started. qMax keeps the
        // wait at zero if the fade-in already took longer.
        QTest::qWait(qMax<qint64>(0, 500 - clock.elapsed()));
        QPointer<QQuickItem> second = toast(QStringLiteral("second"));
        QVERIFY(first && second);
        // The newest lies over the older one, in the same place.
        const auto children = overlay()->childItems();
        // Among equal z, order in childItems is paint order, so a higher index means drawn on top.
        QVERIFY(children.indexOf(second.data()) > children.indexOf(first.data()));
        QCOMPARE(second->position(), first->position());

        // The first fades out and goes; the second is still fully shown then.
        QTRY_VERIFY_WITH_TIMEOUT(!first, 5000);
        // Using 1400 rather than 1500 leaves 100 ms of slack for timer jitter.
        QVERIFY(clock.elapsed() >= 1400); // never before its own 3 s (scaled)
        QVERIFY(second);
        QVERIFY(second->isVisible());
        QCOMPARE(second->opacity(), 1.0);

        // The second toast, shown later, must also expire on its own.
        QTRY_VERIFY_WITH_TIMEOUT(!second, 5000);
    }

    void toastLetsClicksThrough()
    {
        // A button where the toast will lie.
        QQmlComponent component(&m_app->engine());
        // The button starts at the window's origin and covers the top strip, where a toast sits 16
        // px in and 12 px down.
        component.setData(R"(
            import QtQuick.Controls.Basic
            Button { x: 0; y: 0; width: 412; height: 80; text: "under" }
        )",
                          QUrl());
        // create returns null on a QML error, and errorString then explains why. QScopedPointer
        // deletes the button when the test ends.
        QScopedPointer<QQuickItem> button(qobject_cast<QQuickItem *>(component.create()));
        QVERIFY2(button, qPrintable(component.errorString()));
        // Parenting into the content item puts the button in the scene, so clicks can reach it.
        button->setParentItem(window()->contentItem());
        QSignalSpy clicked(button.data(), SIGNAL(clicked()));

        QQuickItem *notice = toast(QStringLiteral("over the button"));
        // The click must happen while the toast is fully shown, not while it is still fading in.
        QTRY_COMPARE(notice->opacity(), 1.0);
        const QPoint centre = notice->mapToScene(QPointF(notice->width() / 2, notice->height() / 2)).toPoint();
        // This confirms that the point under the toast's centre belongs to the button, so the
        // click there only counts if it passes through the toast.
        QCOMPARE(window()->contentItem()->childAt(centre.x(), centre.y()), button.data());
        QTest::mouseClick(window(), Qt::LeftButton, {}, centre);
        // Exactly one click on the button means the toast let the press and release through
        // instead of taking them.
        QCOMPARE(clicked.count(), 1);
    }
};

int main(int argc, char **argv)
{
    // The offscreen platform is used only when none is set, so a run can still choose a real
    // display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // configure runs on the application before any test slot creates an OrvaneApp.
    OrvaneApp::configure(app);
    UiTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "ui_test.moc"
