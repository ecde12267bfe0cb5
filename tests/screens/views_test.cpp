// The app's window and shared building blocks, loaded offscreen.
#include "fake_node/fake_node.h"
#include "navigator.h"
#include "orvane_app.h"
#include "platform/memory/memory_platform.h"
#include "screen_samples.h"
#include "screens/assets/assets_screen.h"
#include "screens/login/login_screen.h"
#include "screens/placeholder/placeholder_screen.h"
#include "screens/session/session_screen.h"
#include "ui/gradient_title.h"
#include "ui/theme.h"

#include <QAccessible>
#include <QElapsedTimer>
#include <QFontInfo>
#include <QGuiApplication>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

#include <functional>

using namespace orvane;

// A Qt Test suite: qExec runs each private slot as a test, with init before and cleanup after each
// one. Tests find controls by accessible name through shown and shownWhere rather than by object
// name, so a renamed label fails here just as a user would miss it.
class UiTest : public QObject {
    Q_OBJECT

private:
    // Rebuilt in init and dropped in cleanup, so every test gets its own window, engine and
    // navigator. The helpers below dereference it and work only between those two calls.
    std::unique_ptr<OrvaneApp> m_app;

    QQuickWindow *window() const { return m_app->window(); }

    // The window publishes its toast host as a QML property. toastFrom and the timeScale settings
    // reach the host through it.
    QObject *toasts() { return window()->property("toasts").value<QObject *>(); }

    // Shows a toast through the window's own function (the overlay path).
    QQuickItem *toast(const QString &message, bool err = false)
    {
        // QML functions take var parameters, so the message and the error flag travel as
        // QVariants. The created toast comes back as a QVariant holding the item, and that becomes
        // null if it holds anything else.
        QVariant result;
        QMetaObject::invokeMethod(window(), "toast", Q_RETURN_ARG(QVariant, result), Q_ARG(QVariant, message),
                                  Q_ARG(QVariant, err));
        return result.value<QQuickItem *>();
    }

    // Shows a toast found from an item deep inside a screen.
    QQuickItem *toastFrom(QQuickItem *item, const QString &message)
    {
        // The caller's item is passed first so the host can start from anywhere in a screen.
        // toastLifeCycle checks that such a toast still ends up parented to the window's overlay
        // layer.
        QVariant result;
        QMetaObject::invokeMethod(toasts(), "toast", Q_RETURN_ARG(QVariant, result),
                                  Q_ARG(QVariant, QVariant::fromValue(item)), Q_ARG(QVariant, message),
                                  Q_ARG(QVariant, false));
        return result.value<QQuickItem *>();
    }

    // The layer that toasts are parented to. toastLifeCycle reads its child order to tell which
    // toast is drawn on top.
    QQuickItem *overlay() const { return window()->property("overlayLayer").value<QQuickItem *>(); }

    static QString accessibleName(QQuickItem *item)
    {
        // Returns an empty string when Qt has no accessible interface for the item. The predicate
        // in shownWhere still receives that empty string.
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(item);
        return iface ? iface->text(QAccessible::Name) : QString();
    }

    // The first shown item whose accessible name passes `test`, or null.
    QQuickItem *shownWhere(const std::function<bool(const QString &)> &test) const
    {
        // takeFirst with append makes this a breadth-first walk, so a match nearer the root wins
        // over a deeper one with the same name. An item that is not visible is skipped with its
        // whole subtree, because its children are never queued.
        QList<QQuickItem *> todo{window()->contentItem()};
        while (!todo.isEmpty()) {
            QQuickItem *item = todo.takeFirst();
            if (!item->isVisible())
                continue;
            if (test(accessibleName(item)))
                return item;
            todo.append(item->childItems());
        }
        return nullptr;
    }

    // The shown item whose accessible name is `name`, or null.
    QQuickItem *shown(const QString &name) const
    {
        // Exact and case-sensitive. shown("password") does not match "password (8+ chars)" or "Use
        // password instead", which lets the login rows list "password" as absent while those
        // labels are present.
        return shownWhere([&](const QString &candidate) { return candidate == name; });
    }

    void click(QQuickItem *item)
    {
        // The click goes to the window at the item's centre in scene coordinates. Whatever is
        // topmost at that point takes it, so an overlay covering the item would receive the click
        // instead.
        QTest::mouseClick(window(), Qt::LeftButton, {},
                          item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
    }

    // Types plain ASCII into the focused item, one key at a time.
    void typeText(const QString &text)
    {
        // Each character becomes one key click. For example, "wipe " sends five clicks, and the
        // last one is a space. A character outside Latin-1 turns into 0 through toLatin1.
        for (const QChar c : text)
            QTest::keyClick(window(), c.toLatin1());
    }

    // An in-memory platform that init replaces before each test. Login screens, sample stages and
    // shared sessions all take their stores and clipboard from it.
    MemoryPlatform m_platform;
    // Held for the whole test because the staged screen keeps loading through its fake node. It is
    // released in cleanup.
    std::unique_ptr<SampleStage> m_stage;

    LoginScreen *showLogin(LoginScreen::Mode mode, bool bioLockOn = false, bool hasBioStash = false)
    {
        // Builds a sample login controller in the requested mode. The two flags choose the
        // fingerprint variants, and the controller replaces whatever the navigator had as root.
        LoginScreen *screen =
            LoginScreen::_sample(m_platform.platform(), m_app->navigator(), mode, bioLockOn, hasBioStash);
        m_app->navigator()->setRoot(Route::Login, screen);
        return screen;
    }

    // The session of a being someone shared with this user, on `node` (which
    // answers /leave for the end of the test).
    SessionScreen *showSharedSession(fake::FakeNode &node)
    {
        // The reply is registered before the screen exists, so the session's /leave request during
        // teardown gets an answer.
        node.answer(QStringLiteral("/leave"), "{}");
        Navigator *navigator = m_app->navigator();
        // The identity comes from a fixed 32-byte seed, so every run talks to the node with the
        // same keys. The node object is built on the fake node's base address, and the being id is
        // "wren".
        auto *screen = new SessionScreen(
            m_platform.platform(),
            OrvaneNode(node.base(), OrvaneIdentity::fromSeed(vault::SecretBytes(QByteArray(32, '\x07'))),
                       m_platform.platform()),
            QStringLiteral("wren"), false, navigator);
        // setRoot replaces the whole stack, so this session is the only page shown.
        navigator->setRoot(Route::Session, screen);
        return screen;
    }

private Q_SLOTS:
    void init()
    {
        // A view that reads a missing name or a gone controller is broken
        // even when the test's own checks still pass.
        QTest::failOnWarning(QRegularExpression(QStringLiteral("ReferenceError|TypeError")));
        // Each test starts from empty stores: a sample seeds what it shows.
        m_platform = MemoryPlatform();
        // A fresh app is built after the platform is reset. load must succeed, or window() has
        // nothing to return.
        m_app = std::make_unique<OrvaneApp>();
        QVERIFY(m_app->load());
        window()->show();
        // mapToScene positions and mouse clicks depend on a laid-out, exposed window, so every
        // test waits for that here.
        QVERIFY(QTest::qWaitForWindowExposed(window()));
        // The toast host scales its durations by this factor, and 1.0 keeps them as written.
        // toastLifeCycle sets 0.5, which turns a 3 s life into 1.5 s.
        toasts()->setProperty("timeScale", 1.0);
    }

    void cleanup()
    {
        // Both owners are released so the next init starts with no window, stage or fake node left
        // over.
        m_app.reset();
        m_stage.reset();
    }

    // Every route names a view that exists and compiles: a view moved or
    // renamed without its route fails here, not when a user opens it.
    void everyRouteHasAViewThatCompiles()
    {
        // Each route's URL is compiled with the app's own engine, so import paths resolve as they
        // do at run time. isReady is false after any load or compile error, and the failure
        // message names the route.
        for (const Route route : kAllRoutes) {
            const QUrl url = Navigator::viewUrl(route);
            QQmlComponent component(&m_app->engine(), url);
            QVERIFY2(component.isReady(),
                     qPrintable(routeName(route) + QStringLiteral(": ") + component.errorString()));
        }
    }

    void homeShowsTitleAndTagline()
    {
        // These are checked on the window as load leaves it, before any screen is pushed.
        QCOMPARE(window()->title(), QStringLiteral("ORVANE"));
        QCOMPARE(window()->color(), Theme::background());
        // Height must exceed width, so the window opens in portrait.
        QVERIFY(window()->width() < window()->height()); // portrait

        auto *title = window()->findChild<GradientTitle *>(QStringLiteral("title"));
        QVERIFY(title);
        QCOMPARE(title->text(), QStringLiteral("ORVANE"));
        QCOMPARE(title->size(), 46.0);
        QCOMPARE(title->letterSpacing(), 10.0);
        QVERIFY(title->isVisible());
        QVERIFY(title->width() > 0 && title->height() > 0);
        // QFontInfo reports the font that was actually resolved. A missing family or weight that
        // falls back to another font fails here even though the requested font looks right.
        QCOMPARE(QFontInfo(title->font()).family(), QStringLiteral("Roboto"));
        QCOMPARE(QFontInfo(title->font()).weight(), int(QFont::Black));

        auto *tagline = window()->findChild<QQuickItem *>(QStringLiteral("tagline"));
        QVERIFY(tagline);
        // Both the tagline's words and its colour must match the theme exactly.
        QCOMPARE(tagline->property("text").toString(), QStringLiteral("Beings that don't die"));
        QCOMPARE(tagline->property("color").value<QColor>(), Theme::muted());

        // Centred: the title's middle is the window's middle (within the
        // trailing letter space), and it sits above the tagline.
        const QPointF t = title->mapToScene(QPointF(title->width() / 2, 0));
        const QPointF g = tagline->mapToScene(QPointF(tagline->width() / 2, 0));
        // Allows 6 px either way. In a 400 px window the title's middle must lie between x 194 and
        // 206.
        QVERIFY(qAbs(t.x() - window()->width() / 2.0) <= 6);
        QVERIFY(qAbs(g.x() - window()->width() / 2.0) <= 6);
        // Smaller y is higher on screen, so the title must sit above the tagline.
        QVERIFY(t.y() < g.y());
    }

    void toastLook_data()
    {
        // Each row gives the error flag and the three colours the toast must use. The normal row's
        // border is the accent colour at half alpha.
        QTest::addColumn<bool>("err");
        QTest::addColumn<QColor>("ground");
        QTest::addColumn<QColor>("border");
        QTest::addColumn<QColor>("text");
        QColor halfAccent = Theme::accent();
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

        // A short message gives the single-line height that the long toast is measured against
        // below.
        QQuickItem *shortToast = toast(QStringLiteral("Saved"), err);
        QVERIFY(shortToast);
        auto *panel = shortToast->findChild<QQuickItem *>(QStringLiteral("toastPanel"));
        auto *label = shortToast->findChild<QQuickItem *>(QStringLiteral("toastText"));
        QVERIFY(panel && label);
        QCOMPARE(panel->property("color").value<QColor>(), ground);
        // The border is a grouped QML property, so its colour is read from the border object, not
        // from the panel.
        const QColor actualBorder = panel->property("border").value<QObject *>()->property("color").value<QColor>();
        // RGB is compared exactly, but alpha only within 0.01. Colours store alpha in 8 bits, so
        // 0.5 comes back as 128/255, about 0.502.
        QCOMPARE(actualBorder.rgb(), border.rgb());
        QVERIFY(qAbs(actualBorder.alphaF() - border.alphaF()) < 0.01);
        QCOMPARE(label->property("color").value<QColor>(), text);

        // Pinned to the top, 16 px from each side, 12 px down.
        const QPointF topLeft = shortToast->mapToScene(QPointF(0, 0));
        // Pinned at (16, 12), so the width must be the window width minus 16 px on each side.
        QCOMPARE(topLeft, QPointF(16, 12));
        QCOMPARE(shortToast->width(), window()->width() - 32.0);

        // A long message wraps: the panel grows downward, not wider.
        QQuickItem *longToast = toast(QStringLiteral("word ").repeated(60), err);
        // The long message is "word " repeated 60 times, 300 characters in all.
        QVERIFY(longToast);
        QCOMPARE(longToast->width(), shortToast->width());
        // More than twice the short height proves the text wrapped to at least three lines. The
        // same width and top-left show the panel grew only downward.
        QVERIFY(longToast->height() > 2 * shortToast->height());
        QCOMPARE(longToast->mapToScene(QPointF(0, 0)), topLeft);
    }

    void toastLifeCycle()
    {
        // Half speed throughout: 1.5 s of life, the second toast 0.5 s later.
        toasts()->setProperty("timeScale", 0.5);
        // The title is any item inside the home screen. It gives toastFrom a starting point away
        // from the window itself.
        auto *title = window()->findChild<QQuickItem *>(QStringLiteral("title"));

        // Started before the first toast, so later elapsed times measure that toast's age.
        QElapsedTimer clock;
        clock.start();
        QPointer<QQuickItem> first = toastFrom(title, QStringLiteral("first"));
        QVERIFY(first);
        QCOMPARE(first->parentItem(), overlay()); // found from inside the screen
        // The toast starts at opacity 0 and must reach 1 within 2 s.
        QCOMPARE(first->opacity(), 0.0);          // fades in from transparent
        QTRY_COMPARE_WITH_TIMEOUT(first->opacity(), 1.0, 2000);

        // Waits only for what remains of 500 ms since the clock started. qMax keeps the wait at
        // zero if the fade-in already took longer.
        QTest::qWait(qMax<qint64>(0, 500 - clock.elapsed()));
        QPointer<QQuickItem> second = toast(QStringLiteral("second"));
        QVERIFY(first && second);
        // The newest lies over the older one, in the same place.
        const auto children = overlay()->childItems();
        // A later index among the overlay's children is drawn above, so the second toast covers
        // the first.
        QVERIFY(children.indexOf(second.data()) > children.indexOf(first.data()));
        QCOMPARE(second->position(), first->position());

        // The first fades out and goes; the second is still fully shown then.
        QTRY_VERIFY_WITH_TIMEOUT(!first, 5000);
        // QPointer turns null once the first toast's item is deleted. 1400 ms sits just under its
        // scaled 1500 ms life, so an early removal fails.
        QVERIFY(clock.elapsed() >= 1400); // never before its own 3 s (scaled)
        // The second toast started about 500 ms later, so when the first goes it must still be
        // present, visible and fully opaque.
        QVERIFY(second);
        QVERIFY(second->isVisible());
        QCOMPARE(second->opacity(), 1.0);

        // Every toast leaves on its own, without a click.
        QTRY_VERIFY_WITH_TIMEOUT(!second, 5000);
    }

    void loginFormsShowTheirControls_data()
    {
        // The mode is stored as an int and cast back to LoginScreen::Mode when fetched.
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("fingerprint");
        QTest::addColumn<QStringList>("present");
        QTest::addColumn<QStringList>("absent");
        // One label appears in several rows, as present in some and absent in others.
        const QString nick = QStringLiteral("handle (optional)");
        // The loading state shows only the brand and the loading text, with no form controls.
        QTest::newRow("loading") << int(LoginScreen::Loading) << false << QStringList{"ORVANE", "Loading"}
                                 << QStringList{"password", "ENTER", "CREATE ACCOUNT"};
        QTest::newRow("signup") << int(LoginScreen::Signup) << false
                                << QStringList{"Create your account",     nick,
                                               "password (8+ chars)",     "confirm password",
                                               "CREATE ACCOUNT",          "I already have an account",
                                               "Move from another device"}
                                << QStringList{"Loading", "back", "SIGN IN"};
        QTest::newRow("unlock") << int(LoginScreen::Unlock) << false
                                << QStringList{"Welcome back", "password", "ENTER", "Sign in from a different account"}
                                << QStringList{"UNLOCK WITH FINGERPRINT", "Use fingerprint instead", nick};
        // The same mode as the row above, but with fingerprint on. The password field and ENTER
        // give way to the fingerprint button and a link back to the password.
        QTest::newRow("unlock by fingerprint")
            << int(LoginScreen::Unlock) << true
            << QStringList{"Welcome back", "UNLOCK WITH FINGERPRINT", "Use password instead",
                           "Sign in from a different account"}
            << QStringList{"password", "ENTER"};
        QTest::newRow("migrate") << int(LoginScreen::Migrate) << false
                                 << QStringList{"Secure your account", nick, "new password (8+ chars)",
                                                "confirm password", "SECURE & CONTINUE"}
                                 << QStringList{"I already have an account", "back"};
        QTest::newRow("restore") << int(LoginScreen::Restore) << false
                                 << QStringList{"Sign in from anywhere", "nickname", "password", "SIGN IN", "back"}
                                 << QStringList{"confirm password", nick};
        QTest::newRow("import") << int(LoginScreen::Import) << false
                                << QStringList{"Move from another device", "paste the ORVANE-EXPORT-v1: payload",
                                               "Paste from clipboard", "IMPORT", "back"}
                                << QStringList{"password", "nickname"};
    }

    void loginFormsShowTheirControls()
    {
        QFETCH(int, mode);
        QFETCH(bool, fingerprint);
        QFETCH(QStringList, present);
        QFETCH(QStringList, absent);
        // One flag fills both bioLockOn and hasBioStash, so the fingerprint row has the lock
        // setting and a stored secret together.
        showLogin(LoginScreen::Mode(mode), fingerprint, fingerprint);
        // The failure message names the missing or unexpected label.
        for (const QString &name : present)
            QVERIFY2(shown(name), qPrintable(name));
        for (const QString &name : absent)
            QVERIFY2(!shown(name), qPrintable(name));
    }

    void loginViewDrivesItsController()
    {
        // Signup is the form that names its field "password (8+ chars)".
        LoginScreen *screen = showLogin(LoginScreen::Signup);
        // QTRY waits until the view has built the form.
        QTRY_VERIFY(shown(QStringLiteral("I already have an account")));

        // Typed text reaches the controller's shared field.
        QQuickItem *password = shown(QStringLiteral("password (8+ chars)"));
        QVERIFY(password);
        // Focus is forced so the window's key events reach this field.
        password->forceActiveFocus();
        for (char c : {'a', 'b', 'c'})
            QTest::keyClick(window(), c);
        // Three key clicks in the view already show in the controller, with no submit step.
        QCOMPARE(screen->password(), QStringLiteral("abc"));

        // A link switches the form; the same field keeps the text.
        click(shown(QStringLiteral("I already have an account")));
        // The link changes the controller's mode directly. The view follows and shows SIGN IN.
        QCOMPARE(screen->mode(), LoginScreen::Restore);
        QTRY_VERIFY(shown(QStringLiteral("SIGN IN")));
        // The restore form's "password" field shows the same "abc", so every form binds to one
        // controller value.
        QCOMPARE(shown(QStringLiteral("password"))->property("text").toString(), QStringLiteral("abc"));
        QCOMPARE(shown(QStringLiteral("password"))->property("echoMode").toInt(), 2); // TextInput.Password

        // The primary button runs the form: an empty nickname is refused on
        // the status line.
        click(shown(QStringLiteral("SIGN IN")));
        // The status message is set during the click, before any event loop runs. The label then
        // shows it.
        QCOMPARE(screen->message(), QStringLiteral("Need nickname and password"));
        QTRY_VERIFY(shown(QStringLiteral("Need nickname and password")));
    }

    // The labels of a list's delegates, top to bottom.
    static QStringList rowLabels(QQuickItem *list)
    {
        // Only visible children with an accessible name count as rows. Items in the content item
        // that carry no name are left out.
        auto *content = list->property("contentItem").value<QQuickItem *>();
        QList<QQuickItem *> rows;
        for (QQuickItem *child : content->childItems())
            if (child->isVisible() && !accessibleName(child).isEmpty())
                rows.append(child);
        // Sorted by y so the result follows the screen from top to bottom, not the order of the
        // content item's children.
        std::sort(rows.begin(), rows.end(), [](QQuickItem *a, QQuickItem *b) { return a->y() < b->y(); });
        QStringList labels;
        for (QQuickItem *row : rows)
            labels.append(accessibleName(row));
        return labels;
    }

    // No page transition is running, so items are where they will stay.
    bool stackSettled() const
    {
        // Also false when no item is named "stack", so a QTRY on this waits instead of passing
        // early.
        auto *stack = window()->findChild<QQuickItem *>(QStringLiteral("stack"));
        return stack && !stack->property("busy").toBool();
    }

    // Shows a named screenshot sample; false when there is none by that name.
    bool stageSample(const QString &name)
    {
        // find returns null for a name that is not in the sample table.
        const ScreenSample *entry = ScreenSamples::find(name);
        if (!entry)
            return false;
        // The stage lives on with the screen: its fake node answers the
        // screen's loads, and a sample's later steps act through it.
        m_stage.reset();
        m_stage = std::make_unique<SampleStage>(*m_app, m_platform);
        // The sample's own function fills the stage and shows its screen.
        entry->stage(*m_stage);
        return true;
    }

    void sampledScreensShowTheirControls_data()
    {
        // Only the labels that must be present are listed. Each one is an exact accessible name.
        QTest::addColumn<QString>("sample");
        QTest::addColumn<QStringList>("present");
        QTest::newRow("hub") << QStringLiteral("hub") << QStringList{"ORVANE",        "Server: orvane-us · AUTO",
                                                                     "Browse beings", "Network map",
                                                                     "Settings",      "Your beings",
                                                                     "Atlas",         "Wren the Archivist",
                                                                     "lumen",         "owner",
                                                                     "editor",        "New being"};
        QTest::newRow("servers") << QStringLiteral("servers")
                                 << QStringList{"Back",        "Re-measure", "AUTO",
                                                "AUTO switch", "PING",       "LOAD",
                                                "LOCATION",    "Servers",    "orvane-us",
                                                "node",        "tidepool",   "Greyloft (verified maintainer)"};
        QTest::newRow("browse") << QStringLiteral("browse")
                                << QStringList{"Browse beings",         "Back",  "Group by owner", "Sort Z–A", "Reload",
                                               "Search name or owner…", "Atlas", "orrin-7"};
        // "unknown  (1)" and "nova  (2)" have two spaces before the count, and the view's group
        // headers must match that exactly.
        QTest::newRow("browse grouped") << QStringLiteral("browse-grouped")
                                        << QStringList{"Grid view", "unknown  (1)", "nova  (2)", "Sable"};
        QTest::newRow("login busy") << QStringLiteral("login-busy")
                                    << QStringList{"Welcome back", "Busy", "Unlocking…"};
        QTest::newRow("browse being") << QStringLiteral("browse-being")
                                      << QStringList{"Wren the Archivist", "12 resources kept", "FORK TO MY BEINGS"};
        QTest::newRow("create") << QStringLiteral("create")
                                << QStringList{"New being", "Back",   "Being id", "Name",        "Core identity",
                                               "Focus",     "Warmth", "Openness", "CREATE BEING"};
        QTest::newRow("share") << QStringLiteral("share")
                               << QStringList{"Share atlas",
                                              "Back",
                                              "THEIR ORVANE KEY",
                                              "Their ORVANE key",
                                              "Paste key from clipboard",
                                              "ACCESS FOR",
                                              "Auto-accept their pushes",
                                              "Sign and share",
                                              "CURRENT ACCESS",
                                              "Copy key",
                                              "Re-send access to e3b0c44298fc1c14"};
        QTest::newRow("brain") << QStringLiteral("brain")
                               << QStringList{"Brain settings",
                                              "Pollinations (your BYOP key)",
                                              "xAI Grok (your key)",
                                              "API KEY",
                                              "API key",
                                              "Connect Pollinations — fetch my key",
                                              "MODEL",
                                              "Model",
                                              "Save brain",
                                              "Use the node’s default brain"};
        QTest::newRow("brain connect") << QStringLiteral("brain-connect")
                                       << QStringList{"Connect Pollinations", "Back",
                                                      "Waiting for you to authorize ORVANE in your browser…"};
    }

    void sampledScreensShowTheirControls()
    {
        QFETCH(QString, sample);
        QFETCH(QStringList, present);
        QVERIFY(stageSample(sample));
        for (const QString &name : present)
            QTRY_VERIFY2(shown(name), qPrintable(name));
    }

    // The assets screen's question reaches its dialog as a typed value: the
    // dialog shows its words and danger, and Cancel answers no and clears it.
    void assetsQuestionOpensAndCancelClearsIt()
    {
        QVERIFY(stageSample(QStringLiteral("assets")));
        // The assets controller is found among the navigator's children so the test can drive it
        // directly.
        auto *assets = m_app->navigator()->findChild<AssetsScreen *>();
        QVERIFY(assets);
        QTRY_VERIFY(shown(QStringLiteral("maps/coast-road.md")));
        // Deleting through the controller, not the view, asks the question. asked is already true
        // on the next line, before the dialog has shown.
        assets->files()->deleteFile(QStringLiteral("maps/coast-road.md"));
        QVERIFY(assets->question().asked);
        QTRY_VERIFY(shown(QStringLiteral("Delete file?")));
        QTRY_VERIFY(shown(QStringLiteral("Delete")));
        QQuickItem *cancel = shown(QStringLiteral("Cancel"));
        QVERIFY(cancel);
        // Cancel must answer no. The question clears in the controller and the dialog leaves the
        // screen.
        click(cancel);
        QTRY_VERIFY(!assets->question().asked);
        QTRY_VERIFY(!shown(QStringLiteral("Delete file?")));
    }

    // The add sheet opened from the keyboard has the keyboard: its first
    // entry takes it, arrows move, Enter picks (the resource dialog opens).
    void assetsAddSheetWorksByKeyboard()
    {
        QVERIFY(stageSample(QStringLiteral("assets")));
        QTRY_VERIFY(shown(QStringLiteral("maps/coast-road.md")));
        QQuickItem *add = nullptr;
        // QTRY keeps retrying the assignment until it captures the shown Add button.
        QTRY_VERIFY((add = shown(QStringLiteral("Add"))) != nullptr);
        // The focus checks below compare object names, so the Add button must have its expected
        // one.
        QCOMPARE(add->objectName(), QStringLiteral("addButton"));
        // TabFocusReason gives the button keyboard focus as Tab would. Return then opens the sheet
        // from the keyboard.
        add->forceActiveFocus(Qt::TabFocusReason);
        QTest::keyClick(window(), Qt::Key_Return);
        // Gives the object name of the focused item, or an empty string when nothing has focus.
        const auto focused = [this] {
            QQuickItem *item = window()->activeFocusItem();
            return item ? item->objectName() : QString();
        };
        // The sheet hands focus to its first entry without any click.
        QTRY_COMPARE(focused(), QStringLiteral("addNewFile"));
        QTest::keyClick(window(), Qt::Key_Down);
        // Down moves focus to the next entry, and Return on it opens the resource dialog.
        QTRY_COMPARE(focused(), QStringLiteral("addNewResource"));
        QTest::keyClick(window(), Qt::Key_Return);
        QTRY_VERIFY(shown(QStringLiteral("Add a resource")));
    }

    // No text of ours is read as markup: names and replies come from nodes
    // and other users, and rich text would render their tags and fetch
    // their images. Every Text declared in the app's own QML is plain.
    void everyTextOfOursIsPlain()
    {
        for (const QString &sample : ScreenSamples::names()) {
            // A sample with no stage function is the window at start-up, which the login samples
            // already cover.
            if (!ScreenSamples::find(sample)->stage)
                continue; // the window as it starts: checked with the login samples
            bool staged = false;
            // An exception thrown while staging becomes a failure that names the sample, instead
            // of ending the run. QFAIL returns from the test.
            try {
                staged = stageSample(sample);
            } catch (const std::exception &e) {
                QFAIL(qPrintable(sample + QStringLiteral(": ") + QString::fromUtf8(e.what())));
            }
            QVERIFY(staged);
            // Waits until no page transition runs, so the items walked are those of the settled
            // page.
            QTRY_VERIFY(stackSettled());
            int checked = 0;
            for (QQuickItem *item : window()->contentItem()->findChildren<QQuickItem *>()) {
                // Matched by class name, so every Text-based item counts, including those inside
                // other components.
                if (!item->inherits("QQuickText"))
                    continue;
                // The QML context's base URL is the file that declared the item. Only files under
                // /Orvane/ belong to the app; the rest come from library controls.
                QQmlContext *context = qmlContext(item);
                const QString file = context ? context->baseUrl().toString() : QString();
                if (!file.contains(QStringLiteral("/Orvane/")))
                    continue; // a control's own parts
                ++checked;
                // The failure message gives the sample, the declaring file and the text, so the
                // offending Text can be found.
                QVERIFY2(item->property("textFormat").toInt() == 0, // Text.PlainText
                         qPrintable(sample + QStringLiteral(": ") + file + QStringLiteral(" \"") +
                                    item->property("text").toString() + QStringLiteral("\"")));
            }
            // Each sample must have at least one app Text, so a sample that shows nothing, or a
            // URL filter that matches nothing, cannot pass by checking zero items.
            QVERIFY2(checked > 0, qPrintable(sample));
        }
    }

    void hubViewOpensItsPagesAndComesBack()
    {
        QVERIFY(stageSample(QStringLiteral("hub")));
        QTRY_VERIFY(shown(QStringLiteral("Your beings")));
        // The sign-in tag is the copy button; its name carries the tag.
        QVERIFY(shownWhere([](const QString &name) {
            return name.startsWith(QStringLiteral("Sign-in: nova#")) && name.endsWith(QStringLiteral(" · tap to copy"));
        }));

        // The globe opens the network map, and Back returns to the hub.
        click(shown(QStringLiteral("Network map")));
        // Both conditions are required: the map page is up and the hub is no longer shown.
        QTRY_VERIFY(shown(QStringLiteral("beings, alive across the world")));
        QTRY_VERIFY(!shown(QStringLiteral("Your beings")));
        click(shown(QStringLiteral("Back")));
        QTRY_VERIFY(shown(QStringLiteral("Your beings")));
        // Waits for the return transition so the next click hits the card where it rests.
        QTRY_VERIFY(stackSettled());

        // A card opens its being's session, which starts waking it.
        click(shown(QStringLiteral("Wren the Archivist")));
        QTRY_VERIFY(!shown(QStringLiteral("Your beings")));
        // Any of three states counts. The wake may have finished, may still be running, or may
        // have failed with an exception line. What matters is that the session page replaced the
        // hub.
        QTRY_VERIFY(shown(QStringLiteral("Conversation")) || shownWhere([](const QString &name) {
                        return name == QStringLiteral("Waking wren…") || name.startsWith(QStringLiteral("Exception:"));
                    }));
        QTRY_VERIFY(stackSettled());
        click(shown(QStringLiteral("Back")));
        QTRY_VERIFY(shown(QStringLiteral("Your beings")));
    }

    void sessionWhileWakingOffersNeitherVoiceNorVersions()
    {
        // In this sample the being stays in its waking state.
        QVERIFY(stageSample(QStringLiteral("session-waking")));
        QTRY_VERIFY(shown(QStringLiteral("Waking atlas…")));
        QQuickItem *voice = shown(QStringLiteral("Voice"));
        QQuickItem *versions = shown(QStringLiteral("Versions"));
        QVERIFY(voice && versions);
        // Both buttons are shown but disabled while the being wakes.
        QVERIFY(!voice->isEnabled());
        QVERIFY(!versions->isEnabled());
        // Neither the voice panel opener nor the message input is shown yet.
        QVERIFY(!shown(QStringLiteral("Open the voice panel")));
        QVERIFY(!shown(QStringLiteral("Message")));
        auto *drawer = window()->findChild<QObject *>(QStringLiteral("voiceDrawer"));
        QVERIFY(drawer);
        // A drawer that is not interactive cannot be swiped open, so voice is shut by gesture too.
        QVERIFY(!drawer->property("interactive").toBool());
        // The owner's menu is there, but what would rewrite the being waits.
        QVERIFY(shown(QStringLiteral("Being menu")));
    }

    void sessionSendsOnEnterAndBreaksTheLineOnShiftEnter()
    {
        QVERIFY(stageSample(QStringLiteral("session")));
        QTRY_VERIFY(shown(QStringLiteral("Message")));
        QTRY_VERIFY(stackSettled());
        QQuickItem *input = shown(QStringLiteral("Message"));
        // Clicking gives the field focus, and QTRY waits for that before typing.
        click(input);
        QTRY_VERIFY(input->hasActiveFocus());
        typeText(QStringLiteral("first line"));
        // Shift+Return adds a line break to the text and does not send.
        QTest::keyClick(window(), Qt::Key_Return, Qt::ShiftModifier);
        typeText(QStringLiteral("second"));
        QCOMPARE(input->property("text").toString(), QStringLiteral("first line\nsecond"));
        // A plain Return sends the message and empties the field. The transcript entry keeps the
        // line break inside its "You: " name.
        QTest::keyClick(window(), Qt::Key_Return);
        QTRY_COMPARE(input->property("text").toString(), QString());
        QTRY_VERIFY(shown(QStringLiteral("You: first line\nsecond")));
        // Enter on a blank field sends nothing and keeps the field as it is.
        typeText(QStringLiteral("   "));
        // Key_Enter is the keypad key, and it also goes through the send path.
        QTest::keyClick(window(), Qt::Key_Enter);
        // Three spaces count as blank: nothing is sent, and the field still holds them.
        QCOMPARE(input->property("text").toString(), QStringLiteral("   "));
    }

    void sessionMenuShowsThePendingCountInItsBadgeAndChip()
    {
        // This sample has three pending changes, and the test checks that number in three places.
        QVERIFY(stageSample(QStringLiteral("session-menu")));
        QTRY_VERIFY(shown(QStringLiteral("Files, assets & changes")));
        QQuickItem *files = shown(QStringLiteral("Files, assets & changes"));
        // A shown item named exactly "3" is the chip next to the files entry.
        QVERIFY(shownWhere([](const QString &name) { return name == QStringLiteral("3"); }));
        // The files entry exposes the same count as a property.
        QCOMPARE(files->property("count").toInt(), 3);
        for (const char *entry :
             {"Edit identity", "Model", "Fork new being", "Share access", "Time capsule…", "Clear conversation"})
            QVERIFY2(shown(QString::fromUtf8(entry)), entry);
        // The menu button's badge shows the same count.
        QCOMPARE(shown(QStringLiteral("Being menu"))->property("badge").toInt(), 3);
    }

    void resetDialogWaitsForWipe()
    {
        // Reset must stay disabled until the typed confirmation is accepted.
        QVERIFY(stageSample(QStringLiteral("clear-dialog")));
        QTRY_VERIFY(shown(QStringLiteral("Type WIPE to confirm")));
        QQuickItem *reset = shown(QStringLiteral("Reset"));
        QVERIFY(reset);
        QVERIFY(!reset->isEnabled());
        // The confirmation field takes focus when the dialog opens, so typeText reaches it without
        // a click.
        QTRY_VERIFY(shown(QStringLiteral("Type WIPE to confirm"))->hasActiveFocus());
        // Lowercase "wipe" with a trailing space already enables Reset.
        typeText(QStringLiteral("wipe "));
        QTRY_VERIFY(reset->isEnabled());
        // "wipe d" disables Reset again, so extra letters break the match.
        typeText(QStringLiteral("d"));
        QTRY_VERIFY(!reset->isEnabled());
        // Enter without the confirmation closes nothing.
        QTest::keyClick(window(), Qt::Key_Return);
        QVERIFY(shown(QStringLiteral("Reset")));
    }

    void versionsOfferLockAndForkToTheOwnerOnly()
    {
        // In this sample, version #3 is locked and #1 is not.
        QVERIFY(stageSample(QStringLiteral("versions")));
        QTRY_VERIFY(shown(QStringLiteral("Saved versions")));
        // The sheet rises and its list lays out its cards as it grows.
        QTRY_VERIFY(shown(QStringLiteral("Lock #1")));
        QTRY_VERIFY(shown(QStringLiteral("Fork from #3")));
        QTRY_VERIFY(shown(QStringLiteral("Locked #3")));
        // A locked version has no Lock button, but its pill.
        QVERIFY(!shown(QStringLiteral("Lock #3")));
    }

    void sessionOfANonOwnerHasNoMenu()
    {
        // A being shared with this user: the node wakes it and says whose it is not.
        fake::FakeNode node;
        // Wake returns one history entry, and the info reply marks the user as not the owner.
        node.answer(QStringLiteral("/wake"), R"({"history":[{"u":"","b":"hello"}]})");
        node.answer(QStringLiteral("/being_info"), R"({"name":"Wren","is_owner":false})");
        SessionScreen *screen = showSharedSession(node);
        // Waking ends once the fake node has answered /wake.
        QTRY_VERIFY(!screen->waking());
        QTRY_VERIFY(shown(QStringLiteral("Message")));
        // A non-owner still gets Versions but has no Being menu.
        QVERIFY(shown(QStringLiteral("Versions")));
        QVERIFY(!shown(QStringLiteral("Being menu")));
    }

    void sessionOfAGranteeOffersFilesAndSaysWhyItCannotTalk()
    {
        fake::FakeNode node;
        node.answer(QStringLiteral("/wake"), R"({"history":[]})");
        // A role of grantee, with is_owner still false.
        node.answer(QStringLiteral("/being_info"), R"({"name":"Wren","is_owner":false,"role":"grantee"})");
        // /talk answers with status 403 and an error body.
        node.answer(QStringLiteral("/talk"), R"({"error":"only the owner may do this"})", 403);
        SessionScreen *screen = showSharedSession(node);
        QTRY_VERIFY(!screen->waking());
        // Unlike a plain non-owner, a grantee does get the Being menu.
        QTRY_VERIFY(shown(QStringLiteral("Being menu")));

        QQuickItem *input = shown(QStringLiteral("Message"));
        QVERIFY(input);
        input->forceActiveFocus();
        typeText(QStringLiteral("hello"));
        // Sending goes to /talk, which returns the 403 reply registered above.
        QTest::keyClick(window(), Qt::Key_Return);
        const QString refused =
            QStringLiteral("Only the owner talks with this being — you can read it and propose changes");
        // After the refusal the input and Send are removed. An explanation of what a grantee can
        // do replaces them.
        QTRY_VERIFY(shown(refused));
        QVERIFY(!shown(QStringLiteral("Message")));
        QVERIFY(!shown(QStringLiteral("Send")));

        // The menu holds the files, and only them.
        click(shown(QStringLiteral("Being menu")));
        // The grantee menu says "Files & changes", not the owner's "Files, assets & changes", and
        // has no Share access entry.
        QTRY_VERIFY(shown(QStringLiteral("Files & changes")));
        QVERIFY(!shown(QStringLiteral("Share access")));
    }

    void twoPagesClosingAtOnceEndBothWaits()
    {
        Navigator *navigator = m_app->navigator();
        // Each stays empty until its push's await resumes. has_value tells "never finished" apart
        // from "finished with an invalid QVariant".
        std::optional<QVariant> first, second;
        // The lambda captures by reference, so the tasks a and b must outlive their results. They
        // stay as locals until the test returns.
        auto open = [&](QString title, std::optional<QVariant> &result) -> QCoro::Task<> {
            result = co_await navigator->push(Route::Placeholder, new PlaceholderScreen(title, navigator));
        };
        // Lower is pushed first and Upper lands on top of it.
        auto a = open(QStringLiteral("Lower"), first);
        auto b = open(QStringLiteral("Upper"), second);
        QTRY_VERIFY(shown(QStringLiteral("Upper is not available in this version yet.")));
        // A new root takes both pages with it in one go.
        navigator->setRoot(Route::Placeholder, new PlaceholderScreen(QStringLiteral("Root"), navigator));
        // Both awaits resume after one setRoot, not only the top one.
        QTRY_VERIFY(first.has_value() && second.has_value());
        // A page closed by a new root gives back an invalid QVariant, not a result.
        QVERIFY(!first->isValid());
        QVERIFY(!second->isValid());
        // A short wait lets queued work finish before the new root is checked.
        QTest::qWait(100);
        QTRY_VERIFY(shown(QStringLiteral("Root is not available in this version yet.")));
    }

    void aResultSurvivesDeferredDeletionsThatRunFirst()
    {
        // Test loops (and nested event loops) may run deferred deletions
        // before other posted events: the result must still arrive.
        Navigator *navigator = m_app->navigator();
        // The controller is created with the navigator as parent.
        auto *controller = new PlaceholderScreen(QStringLiteral("Quick page"), navigator);
        std::optional<QVariant> result;
        auto open = [&]() -> QCoro::Task<> { result = co_await navigator->push(Route::Placeholder, controller); };
        auto opening = open();
        QTRY_VERIFY(shown(QStringLiteral("Quick page is not available in this version yet.")));
        // The close carries the result 5.
        navigator->close(controller, 5);
        // Deferred deletions run at once, before any other posted event. A loop can produce that
        // order, and the await must still receive its result.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QTRY_VERIFY(result.has_value());
        QCOMPARE(result->toInt(), 5);
    }

    void navigatorHandsBackTheResultAndRetiresTheController()
    {
        Navigator *navigator = m_app->navigator();
        auto *controller = new PlaceholderScreen(QStringLiteral("Deep page"), navigator);
        // QPointer turns null when the controller is deleted, so the test can see it go.
        QPointer<QObject> watch = controller;
        std::optional<QVariant> result;
        auto open = [&]() -> QCoro::Task<> { result = co_await navigator->push(Route::Placeholder, controller); };
        auto opening = open();
        QTRY_VERIFY(shown(QStringLiteral("Deep page is not available in this version yet.")));
        // Depth counts pushed pages, not the root, so one push gives 1.
        QCOMPARE(navigator->depth(), 1);

        // Closing by someone who is not the top page changes nothing.
        navigator->close(this, 7);
        QCOMPARE(navigator->depth(), 1);

        // Only the top controller's close pops the page and delivers its result.
        navigator->close(controller, 42);
        QTRY_VERIFY(result.has_value());
        QCOMPARE(result->toInt(), 42);
        QCOMPARE(navigator->depth(), 0);
        // The controller outlives the pop transition, silenced, then goes.
        QVERIFY(watch);
        QVERIFY(watch->signalsBlocked());
        QTRY_VERIFY(!watch);
        // The home screen is back.
        QTRY_VERIFY(shown(QStringLiteral("ORVANE")));
    }

    void serverListChipsReorderTheRows()
    {
        QVERIFY(stageSample(QStringLiteral("servers")));
        QTRY_VERIFY(shown(QStringLiteral("Servers")));
        QQuickItem *list = shown(QStringLiteral("Servers"));
        // Initial order, sorted by ping.
        const QStringList byPing{"orvane-us", "node", "orvane-uk", "orvane-east", "tidepool"};
        QTRY_COMPARE(rowLabels(list), byPing);
        click(shown(QStringLiteral("LOAD")));
        // The list sits in parentheses because braces do not protect commas inside macro
        // arguments. LOAD swaps orvane-uk and node.
        QTRY_COMPARE(rowLabels(list), (QStringList{"orvane-us", "orvane-uk", "node", "orvane-east", "tidepool"}));
        click(shown(QStringLiteral("PING")));
        // PING brings back the first order.
        QTRY_COMPARE(rowLabels(list), byPing);
    }

    void browseViewTogglesItsController()
    {
        QVERIFY(stageSample(QStringLiteral("browse")));
        QTRY_VERIFY(shown(QStringLiteral("Group by owner")));
        click(shown(QStringLiteral("Group by owner")));
        // Each button's accessible name shows the next action. After grouping, the button offers
        // "Grid view"; after sorting Z–A, it offers "Sort A–Z".
        QTRY_VERIFY(shown(QStringLiteral("Grid view")));
        click(shown(QStringLiteral("Sort Z–A")));
        QTRY_VERIFY(shown(QStringLiteral("Sort A–Z")));
    }

    void sheetForkOffersTheSuggestedId()
    {
        QVERIFY(stageSample(QStringLiteral("browse-being")));
        QTRY_VERIFY(shown(QStringLiteral("FORK TO MY BEINGS")));
        QTRY_VERIFY(stackSettled());
        // The sheet's slide is not a stack transition, so stackSettled does not cover it and a
        // fixed wait does.
        QTest::qWait(400); // the sheet slides up
        click(shown(QStringLiteral("FORK TO MY BEINGS")));
        QTRY_VERIFY(shown(QStringLiteral("new being id")));
        // For this sample, the suggested id is the displayed name "Wren the Archivist" in
        // lowercase with hyphens, plus "-mine".
        QCOMPARE(shown(QStringLiteral("new being id"))->property("text").toString(),
                 QStringLiteral("wren-the-archivist-mine"));
        QTRY_VERIFY(shown(QStringLiteral("Fork to your beings")));
    }

    // The share page: Paste reads the clipboard into the field, the date
    // button opens the picker with the page's bounds, and Re-send asks
    // before anything is signed; Cancel drops the question.
    void shareViewPastesPicksAndAsksBeforeReSending()
    {
        // The clipboard is filled before staging, so the Paste button has text to read.
        m_platform.clipboard->setText(QStringLiteral("ab12 cd34"));
        QVERIFY(stageSample(QStringLiteral("share")));
        QTRY_VERIFY(shown(QStringLiteral("Paste key from clipboard")));
        QTRY_VERIFY(stackSettled());
        click(shown(QStringLiteral("Paste key from clipboard")));
        QTRY_COMPARE(shown(QStringLiteral("Their ORVANE key"))->property("text").toString(),
                     QStringLiteral("ab12 cd34"));

        // The button's name starts with this prefix, and the date after it is not fixed by the
        // test.
        QQuickItem *until = shownWhere([](const QString &n) { return n.startsWith(QStringLiteral("Access ends: ")); });
        QVERIFY(until);
        click(until);
        QTRY_VERIFY(shown(QStringLiteral("Access ends on…")));
        // Escape closes the date picker without choosing.
        QTest::keyClick(window(), Qt::Key_Escape);
        QTRY_VERIFY(!shown(QStringLiteral("Access ends on…")));

        // The people with access come from the node's answer.
        QTRY_VERIFY(shown(QStringLiteral("Re-send access to e3b0c44298fc1c14")));
        // The Re-send row comes from the access list in the stage's node reply.
        click(shown(QStringLiteral("Re-send access to e3b0c44298fc1c14")));
        QTRY_VERIFY(shown(QStringLiteral("Re-send access")));
        // The question text begins with a fixed phrase, followed by who it is for.
        QVERIFY(shownWhere([](const QString &n) { return n.startsWith(QStringLiteral("Sign a new grant for")); }));
        // Cancel closes the question without signing anything.
        click(shown(QStringLiteral("Cancel")));
        QTRY_VERIFY(!shown(QStringLiteral("Re-send access")));
    }

    void toastLetsClicksThrough()
    {
        // A button where the toast will lie.
        QQmlComponent component(&m_app->engine());
        // An inline Button at the window's top-left, 80 px tall, covers where a toast lies from y
        // 12.
        component.setData(R"(
            import QtQuick.Controls.Basic
            Button { x: 0; y: 0; width: 412; height: 80; text: "under" }
        )",
                          QUrl());
        // The scoped pointer owns the button and deletes it when the test ends.
        QScopedPointer<QQuickItem> button(qobject_cast<QQuickItem *>(component.create()));
        QVERIFY2(button, qPrintable(component.errorString()));
        button->setParentItem(window()->contentItem());
        QSignalSpy clicked(button.data(), SIGNAL(clicked()));

        QQuickItem *notice = toast(QStringLiteral("over the button"));
        // Waits for full opacity so the click lands on a settled toast, not one still fading in.
        QTRY_COMPARE(notice->opacity(), 1.0);
        const QPoint centre = notice->mapToScene(QPointF(notice->width() / 2, notice->height() / 2)).toPoint();
        // Under the toast's centre, the content item's topmost child is the button.
        QCOMPARE(window()->contentItem()->childAt(centre.x(), centre.y()), button.data());
        QTest::mouseClick(window(), Qt::LeftButton, {}, centre);
        // Exactly one click reached the button through the toast.
        QCOMPARE(clicked.count(), 1);
    }
};

int main(int argc, char **argv)
{
    // Uses the offscreen platform unless the environment already chose one, so the suite runs
    // without a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // The app is configured once, before any test creates an OrvaneApp.
    OrvaneApp::configure(app);
    UiTest test;
    // Runs every test slot, with the command-line arguments passed on to Qt Test.
    return QTest::qExec(&test, argc, argv);
}

#include "views_test.moc"
