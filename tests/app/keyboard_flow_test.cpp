// The main flow driven by the keyboard alone, in the app's window against a
// development node in this process: the forms take the keyboard when they
// show, Tab reaches every control with a ring on it, Enter and Space press,
// Escape closes what is on top.
#include "support/await.h"
#include "support/beings.h"
#include "support/http_test_server.h"
#include "support/local_node.h"

#include "navigator.h"
#include "orvane_app.h"
#include "platform/memory/memory_platform.h"
#include "screens/hub/hub_screen.h"
#include "screens/login/login_screen.h"
#include "screens/placeholder/placeholder_screen.h"
#include "services/mesh/node_directory.h"
#include "vault/crypto.h"

#include <QAccessible>
#include <QDir>
#include <QGuiApplication>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

using namespace orvane;
using namespace orvane::test;

class KeyboardFlowTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<OrvaneApp> m_app;
    std::unique_ptr<MemoryPlatform> m_platform;

    QQuickWindow *window() const { return m_app->window(); }

    // Types plain ASCII into the focused item, one key at a time.
    void typeText(const QString &text)
    {
        for (const QChar c : text)
            QTest::keyClick(window(), c.toLatin1());
    }
    QQuickItem *focused() const { return window()->activeFocusItem(); }

    static QString accessibleName(QQuickItem *item)
    {
        QAccessibleInterface *iface = item ? QAccessible::queryAccessibleInterface(item) : nullptr;
        return iface ? iface->text(QAccessible::Name) : QString();
    }
    QString focusedName() const { return accessibleName(focused()); }
    QString focusedObject() const { return focused() ? focused()->objectName() : QString(); }

    // Presses Tab until the keyboard is on the control `test` accepts; at
    // most once round a page's controls.
    bool tabUntil(const std::function<bool()> &test)
    {
        for (int i = 0; i < 40; ++i) {
            if (test())
                return true;
            QTest::keyClick(window(), Qt::Key_Tab);
        }
        return test();
    }
    bool tabToName(const QString &name)
    {
        return tabUntil([&] { return focusedName() == name; });
    }
    bool tabToObject(const QString &name)
    {
        return tabUntil([&] { return focusedObject() == name; });
    }

    // The item that has the keyboard shows it: it says so (visualFocus, or
    // activeFocus for the controls drawn by hand), and with KEYBOARD_SHOTS
    // set the window is saved there to be looked at.
    void expectRing(const char *shot)
    {
        QQuickItem *item = focused();
        QVERIFY(item);
        const QVariant visual = item->property("visualFocus");
        QVERIFY2(visual.isValid() ? visual.toBool() : item->hasActiveFocus(), shot);
        const QString dir = qEnvironmentVariable("KEYBOARD_SHOTS");
        if (!dir.isEmpty()) {
            QDir().mkpath(dir);
            window()->grabWindow().save(dir + QLatin1Char('/') + QString::fromLatin1(shot) + ".png");
        }
    }

    QObject *popup(const char *name) const { return window()->findChild<QObject *>(QString::fromLatin1(name)); }
    static bool isOpen(QObject *popup) { return popup && popup->property("opened").toBool(); }

private Q_SLOTS:
    void init()
    {
        QTest::failOnWarning(QRegularExpression(QStringLiteral("ReferenceError|TypeError")));
        m_platform = std::make_unique<MemoryPlatform>();
        m_app = std::make_unique<OrvaneApp>();
        QVERIFY(m_app->load());
        m_app->setPlatform(m_platform->platform());
        window()->resize(820, 900);
        window()->show();
        QVERIFY(QTest::qWaitForWindowExposed(window()));
        window()->requestActivate();
    }

    void cleanup()
    {
        m_app.reset();
        m_platform.reset();
    }

    // Sign-up and sign-in take the keyboard in their first field; Enter
    // moves down the form, Tab reaches the links, Enter follows one.
    void loginFormsTakeTheKeyboard()
    {
        Navigator *navigator = m_app->navigator();
        navigator->setRoot(Route::Login, new LoginScreen(m_platform->platform(), navigator));
        QTRY_COMPARE(focusedObject(), QStringLiteral("nicknameField"));
        typeText(QStringLiteral("nova"));
        QTest::keyClick(window(), Qt::Key_Return);
        QTRY_COMPARE(focusedObject(), QStringLiteral("passwordField"));
        QTest::keyClick(window(), Qt::Key_Tab);
        QTRY_COMPARE(focusedObject(), QStringLiteral("confirmField"));
        QTest::keyClick(window(), Qt::Key_Tab);
        QTRY_COMPARE(focusedObject(), QStringLiteral("primaryButton"));
        expectRing("signup-button");
        QVERIFY(tabToName(QStringLiteral("I already have an account")));
        expectRing("login-link");
        QTest::keyClick(window(), Qt::Key_Return);
        // The sign-in form, its nickname field holding what was typed.
        QTRY_COMPARE(focusedObject(), QStringLiteral("nicknameField"));
        QCOMPARE(focused()->property("text").toString(), QStringLiteral("nova"));
        QTRY_VERIFY(focused()->isVisible());
    }

    // With no server reachable the hub offers Retry to the keyboard (Enter
    // and Space); Escape on the hub asks before signing out, and Cancel (or
    // Escape in the question) keeps the user signed in.
    void hubRetriesAndAsksBeforeSigningOutByKeys()
    {
        const QString dead = closedLoopbackUrl();
        NodeDirectory::setSeeds({{QStringLiteral("orvane-us"), dead}});
        NodeDirectory::replaceCurrent({dead});
        NodeDirectory::writeAffinity(m_platform->platform().preferences, dead);

        Navigator *navigator = m_app->navigator();
        navigator->setRoot(Route::Placeholder, new PlaceholderScreen(QStringLiteral("signed out"), navigator));
        auto *hub = new HubScreen(m_platform->platform(), freshIdentity(), navigator);
        std::optional<QVariant> hubResult;
        auto showHub = [&]() -> QCoro::Task<> { hubResult = co_await navigator->push(Route::Hub, hub); };
        auto hubShown = showHub();
        const QString unreachable = QStringLiteral("No server reachable. Pull down to retry.");
        QTRY_VERIFY_WITH_TIMEOUT(!hub->busy() && hub->status() == unreachable, 30000);

        QVERIFY(tabToName(QStringLiteral("Retry")));
        expectRing("hub-retry");
        for (const int key : {int(Qt::Key_Return), int(Qt::Key_Space)}) {
            QSignalSpy tries(hub, &HubScreen::busyChanged);
            QTest::keyClick(window(), Qt::Key(key));
            QTRY_VERIFY_WITH_TIMEOUT(tries.count() >= 2 && !hub->busy(), 30000);
            QCOMPARE(hub->status(), unreachable);
        }

        // Escape asks; Cancel by Tab and Enter, then Escape inside the
        // question, each answer no.
        QObject *question = popup("signOutDialog");
        QVERIFY(question);
        for (const char *how : {"Cancel", "Escape"}) {
            QTest::keyClick(window(), Qt::Key_Escape);
            QTRY_VERIFY(isOpen(question));
            if (QByteArray(how) == "Cancel") {
                QVERIFY(tabToName(QStringLiteral("Cancel")));
                QTest::keyClick(window(), Qt::Key_Return);
            } else {
                QTest::keyClick(window(), Qt::Key_Escape);
            }
            QTRY_VERIFY2(!isOpen(question), how);
            QCOMPARE(navigator->depth(), 1); // the hub is still on top
            QVERIFY2(!hubResult, how);
        }

        // Enter in the question signs out.
        QTest::keyClick(window(), Qt::Key_Escape);
        QTRY_VERIFY(isOpen(question));
        QTest::keyClick(window(), Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(hubResult.has_value(), 20000);
        QCOMPARE(hubResult->toString(), HubScreen::signOutResult);
    }

    // Hub → New being → create → the card → talk → the being menu, a
    // dialog cancelled and one answered → back → settings → sign out.
    void mainFlowByKeysOnly()
    {
        LocalNode node;
        NodeDirectory::setSeeds({{QStringLiteral("orvane-us"), node.url()}});
        NodeDirectory::replaceCurrent({node.url()});
        NodeDirectory::writeAffinity(m_platform->platform().preferences, node.url());

        Navigator *navigator = m_app->navigator();
        navigator->setRoot(Route::Placeholder, new PlaceholderScreen(QStringLiteral("signed out"), navigator));
        const OrvaneIdentity identity = freshIdentity();
        auto *hub = new HubScreen(m_platform->platform(), identity, navigator);
        QPointer<HubScreen> hubAlive = hub;
        std::optional<QVariant> hubResult;
        auto showHub = [&]() -> QCoro::Task<> { hubResult = co_await navigator->push(Route::Hub, hub); };
        auto hubShown = showHub();
        QTRY_VERIFY_WITH_TIMEOUT(hub->connected() && !hub->busy(), 30000);

        // The floating button, reached by Tab, shows its ring and takes Enter.
        QVERIFY(tabToObject(QStringLiteral("newBeing")));
        expectRing("hub-new-being");
        QTest::keyClick(window(), Qt::Key_Return);

        // The create form starts in its first field; Tab walks it, out of
        // the multi-line identity too.
        QTRY_COMPARE(focusedObject(), QStringLiteral("beingId"));
        typeText(QStringLiteral("keys"));
        QTest::keyClick(window(), Qt::Key_Tab);
        QTRY_COMPARE(focusedObject(), QStringLiteral("name"));
        typeText(QStringLiteral("Keys"));
        QTest::keyClick(window(), Qt::Key_Tab);
        QTRY_COMPARE(focusedObject(), QStringLiteral("coreIdentity"));
        typeText(QStringLiteral("I am typed"));
        QTest::keyClick(window(), Qt::Key_Tab);
        QTRY_VERIFY(focusedObject() != QStringLiteral("coreIdentity"));
        QCOMPARE(window()->findChild<QQuickItem *>(QStringLiteral("coreIdentity"))->property("text").toString(),
                 QStringLiteral("I am typed"));
        QTest::keyClick(window(), Qt::Key_Backtab);
        QTRY_COMPARE(focusedObject(), QStringLiteral("coreIdentity"));
        QVERIFY(tabToObject(QStringLiteral("createButton")));
        expectRing("create-button");
        QTest::keyClick(window(), Qt::Key_Space);

        // Back on the hub, which lists the new being; its card is in the
        // Tab chain and opens on Enter.
        QTRY_VERIFY_WITH_TIMEOUT(hub->cards().size() == 1, 20000);
        QTRY_VERIFY(!hub->busy());
        QVERIFY(tabToName(QStringLiteral("Keys")));
        expectRing("hub-card");
        QTest::keyClick(window(), Qt::Key_Return);

        // The session: the input line has the keyboard once the being is awake.
        QTRY_VERIFY_WITH_TIMEOUT(focusedObject() == QStringLiteral("input"), 20000);
        auto *transcript = window()->findChild<QQuickItem *>(QStringLiteral("transcript"));
        QVERIFY(transcript);
        typeText(QStringLiteral("hello there"));
        QTest::keyClick(window(), Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(transcript->property("count").toInt() == 2, 20000);

        // The being menu by keyboard; Escape closes it and only it.
        QVERIFY(tabToName(QStringLiteral("Being menu")));
        expectRing("session-menu-button");
        QTest::keyClick(window(), Qt::Key_Return);
        QObject *menu = popup("beingMenu");
        QTRY_VERIFY(isOpen(menu));
        QTest::keyClick(window(), Qt::Key_Escape);
        QTRY_VERIFY(!isOpen(menu) && !menu->property("visible").toBool());
        QVERIFY(transcript->isVisible());

        // Model (the second entry): a dialog without a field. Escape
        // cancels it; opened again, Enter answers it.
        QObject *modelDialog = popup("modelDialog");
        QVERIFY(modelDialog);
        for (const int key : {int(Qt::Key_Escape), int(Qt::Key_Return)}) {
            QTRY_VERIFY(focusedName() == QStringLiteral("Being menu"));
            QTest::keyClick(window(), Qt::Key_Space);
            QTRY_VERIFY(isOpen(menu));
            QTest::keyClick(window(), Qt::Key_Down);
            QTest::keyClick(window(), Qt::Key_Down);
            QTest::keyClick(window(), Qt::Key_Return);
            QTRY_VERIFY(isOpen(modelDialog));
            QTest::keyClick(window(), Qt::Key(key));
            QTRY_VERIFY(!modelDialog->property("visible").toBool());
            QVERIFY(transcript->isVisible());
            if (focusedName() != QStringLiteral("Being menu"))
                QVERIFY(tabToName(QStringLiteral("Being menu")));
        }

        // Clear conversation (the last entry): the confirmation field has the
        // keyboard, and Enter answers once the word is typed.
        QQuickItem *clearEntry = nullptr;
        for (QQuickItem *entry : menu->findChildren<QQuickItem *>())
            if (entry->property("value").toString() == QStringLiteral("clear"))
                clearEntry = entry;
        QVERIFY(clearEntry);
        // Not while the model change is still being saved.
        QTRY_VERIFY_WITH_TIMEOUT(clearEntry->isEnabled(), 20000);
        QTest::keyClick(window(), Qt::Key_Return);
        QTRY_VERIFY(isOpen(menu));
        for (int i = 0; i < 7; ++i)
            QTest::keyClick(window(), Qt::Key_Down);
        QTest::keyClick(window(), Qt::Key_Return);
        QObject *clearDialog = popup("clearDialog");
        QTRY_VERIFY(isOpen(clearDialog));
        QTRY_COMPARE(focusedName(), QStringLiteral("Type WIPE to confirm"));
        typeText(QStringLiteral("WIPE"));
        QTest::keyClick(window(), Qt::Key_Return);
        QTRY_VERIFY(!clearDialog->property("visible").toBool());
        QTRY_VERIFY_WITH_TIMEOUT(transcript->property("count").toInt() == 0, 20000);

        // Escape leaves the being; the hub is in front again, F5 lists anew.
        QTest::keyClick(window(), Qt::Key_Escape);
        QTRY_VERIFY(navigator->depth() == 1);
        QTRY_VERIFY(!hub->busy());
        // Made elsewhere meanwhile: F5 lists it too.
        {
            OrvaneNode elsewhere(node.url(), identity, m_platform->platform());
            QVERIFY(await(elsewhere.login()));
            await(elsewhere.create(QStringLiteral("wren"),
                                   BeingSeed{QStringLiteral("Wren"), QStringLiteral("I sing."), 12, 12, 12}));
        }
        QSignalSpy listed(hub, &HubScreen::beingsChanged);
        QTest::keyClick(window(), Qt::Key_F5);
        QTRY_VERIFY_WITH_TIMEOUT(listed.count() >= 1, 20000);
        QTRY_VERIFY_WITH_TIMEOUT(hub->cards().size() == 2, 20000);
        QTRY_VERIFY(!hub->busy());

        // Up and Down move between the cards.
        QVERIFY(tabToName(hub->cards().first().title));
        QTest::keyClick(window(), Qt::Key_Down);
        QTRY_COMPARE(accessibleName(focused()), hub->cards().last().title);
        QTest::keyClick(window(), Qt::Key_Down);
        QCOMPARE(accessibleName(focused()), hub->cards().last().title);
        QTest::keyClick(window(), Qt::Key_Up);
        QTRY_COMPARE(accessibleName(focused()), hub->cards().first().title);

        // Settings, and the sign-out tile by Tab and Enter.
        QTRY_VERIFY(!hub->busy());
        QVERIFY(tabToName(QStringLiteral("Settings")));
        QTest::keyClick(window(), Qt::Key_Return);
        QTRY_VERIFY(navigator->depth() == 2);
        QVERIFY(tabToName(QStringLiteral("Sign out")));
        expectRing("settings-sign-out");
        QTest::keyClick(window(), Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(hubResult.has_value(), 20000);
        QCOMPARE(hubResult->toString(), HubScreen::signOutResult);
    }
};

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    OrvaneApp::configure(app);
    vault::initialize();
    KeyboardFlowTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "keyboard_flow_test.moc"
