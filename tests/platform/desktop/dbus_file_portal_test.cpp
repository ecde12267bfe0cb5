// The question whether the desktop portal draws file dialogs, against fake
// portals on a private bus: a version means yes; no portal, a portal without
// the FileChooser interface, or one that never answers mean no, within the
// deadline.
#ifdef ORVANE_DBUS_FILE_PORTAL

#include "platform/desktop/dbus_file_portal.h"
#include "private_bus.h"

#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <optional>

using namespace orvane;
using namespace std::chrono_literals;
using orvane::test::eventually;
using orvane::test::PrivateBus;

namespace {

// Exports only a version property under the FileChooser interface name. It must be registered with
// ExportAllProperties so the property can be read over the bus.
class FakeFileChooser : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.FileChooser")
    Q_PROPERTY(uint version READ version)
public:
    explicit FakeFileChooser(uint version) : m_version(version) {}
    uint version() const { return m_version; }

private:
    uint m_version;
};

// A portal whose every call is taken and never answered.
class SilentPortal : public QDBusVirtualObject {
public:
    // An empty introspection and a true return claim every message as handled without ever
    // replying, so a caller waits until its own timeout.
    QString introspect(const QString &) const override { return {}; }
    bool handleMessage(const QDBusMessage &, const QDBusConnection &) override { return true; }
};

} // namespace

// Each case starts its own private bus, so no registration leaks into the next case. The portal's
// answer must arrive through the callback exactly once; version 0 counts as no.
TEST(DBusFilePortal, AnswersYesOnlyForAPortalThatGivesItsVersion)
{
    enum class Portal { FileChooser, OtherInterfaceOnly, None, Silent };
    struct Case {
        const char *what;
        Portal portal;
        uint version;
        bool expected;
    };
    const Case cases[] = {
        {"a portal with file dialogs", Portal::FileChooser, 3, true},
        {"a portal that says version 0", Portal::FileChooser, 0, false},
        {"a portal without the FileChooser interface", Portal::OtherInterfaceOnly, 0, false},
        {"no portal", Portal::None, 0, false},
        {"a portal that never answers", Portal::Silent, 0, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        PrivateBus bus;
        // Skipping inside the loop ends the whole test, not just this case.
        if (!bus.isRunning())
            GTEST_SKIP() << "dbus-daemon is not available";
        QDBusConnection portalSide = bus.connect();
        FakeFileChooser chooser(c.version);
        SilentPortal silent;
        QObject other;
        const QString path = QString::fromLatin1(DBusFilePortal::Path);
        switch (c.portal) {
        case Portal::FileChooser:
            ASSERT_TRUE(portalSide.registerObject(path, &chooser, QDBusConnection::ExportAllProperties));
            break;
        case Portal::OtherInterfaceOnly:
            // An object with no FileChooser interface: the path exists but has no version to read.
            ASSERT_TRUE(portalSide.registerObject(path, &other, QDBusConnection::ExportAllSlots));
            break;
        case Portal::Silent:
            ASSERT_TRUE(portalSide.registerVirtualObject(path, &silent));
            break;
        case Portal::None:
            break;
        }
        // Without the service name, the None case leaves the portal name unowned on the bus.
        if (c.portal != Portal::None)
            ASSERT_TRUE(portalSide.registerService(QString::fromLatin1(DBusFilePortal::Service)));

        QObject context;
        std::optional<bool> answer;
        int answers = 0;
        constexpr auto deadline = 1s;
        QElapsedTimer clock;
        clock.start();
        // Asks over a separate connection, as a client would, not over the portal's own.
        DBusFilePortal::ask(bus.connect(), deadline, &context, [&](bool yes) {
            answer = yes;
            ++answers;
        });
        // ask() must return at once and answer later; 500 ms is half the deadline.
        EXPECT_LT(clock.elapsed(), 500) << "ask() waited for the answer";
        // The silent portal is answered only at the deadline, well inside this 20 s wait.
        ASSERT_TRUE(eventually([&] { return answer.has_value(); }, 20s));
        EXPECT_EQ(*answer, c.expected);
        EXPECT_EQ(answers, 1);
    }
}

TEST(DBusFilePortal, WithoutABusAnswersNoWithoutWaiting)
{
    // A named connection to a socket that does not exist. Disconnecting by that name at the end
    // releases it.
    QDBusConnection nowhere = QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/orvane/bus"),
                                                            QStringLiteral("file-portal-test-nobus"));
    QObject context;
    std::optional<bool> answer;
    DBusFilePortal::ask(nowhere, 5s, &context, [&](bool yes) { answer = yes; });
    // The 2 s wait is shorter than the 5 s deadline, so the no must come from the missing bus, not
    // from the timeout.
    ASSERT_TRUE(eventually([&] { return answer.has_value(); }, 2s));
    EXPECT_FALSE(*answer);
    QDBusConnection::disconnectFromBus(QStringLiteral("file-portal-test-nobus"));
}

#include "dbus_file_portal_test.moc"

#endif
