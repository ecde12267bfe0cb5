// The desktop notification against a notification service of our own on a
// private bus: what the service is told, that updates replace the one
// notification, that only its own buttons reach the handler, and that a
// missing or hung service costs nothing but a failed call.
#ifdef ORVANE_DBUS_NOTIFIER

#include "platform/desktop/dbus_notifier.h"
#include "private_bus.h"
#include "services/wait_for.h"

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace orvane;
using namespace std::chrono_literals;
using orvane::test::eventually;
using orvane::test::PrivateBus;

namespace {

// A notification service that records what it is told. Hung, it takes every
// Notify and never answers, like a service stuck in its own work.
class FakeNotificationServer : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    struct Call {
        QString app;
        uint replacesId = 0;
        QString summary;
        QString body;
        QStringList actions;
        QVariantMap hints;
        int expireTimeout = 0;
    };

    explicit FakeNotificationServer(QDBusConnection bus) : m_bus(std::move(bus)) {}

    bool start()
    {
        return m_bus.registerObject(QString::fromLatin1(DBusNotifier::ObjectPath), this,
                                    QDBusConnection::ExportAllSlots) &&
               m_bus.registerService(QString::fromLatin1(DBusNotifier::Service));
    }

    void emitSignal(const QString &name, const QVariantList &arguments) { sendSignal(m_bus, name, arguments); }
    // Returns once the bus daemon has routed everything sent before.
    void roundTrip() { m_bus.interface()->isServiceRegistered(QStringLiteral("x.y")); }

    static void sendSignal(QDBusConnection bus, const QString &name, const QVariantList &arguments)
    {
        QDBusMessage signal = QDBusMessage::createSignal(QString::fromLatin1(DBusNotifier::ObjectPath),
                                                         QStringLiteral("org.freedesktop.Notifications"), name);
        signal.setArguments(arguments);
        bus.send(signal);
    }

    QList<Call> calls;
    QList<uint> closed;
    QStringList capabilities{QStringLiteral("actions"), QStringLiteral("body")};
    bool hung = false;

public Q_SLOTS:
    QStringList GetCapabilities(const QDBusMessage &message)
    {
        if (hung)
            message.setDelayedReply(true);
        return capabilities;
    }
    uint Notify(const QString &app, uint replacesId, const QString &icon, const QString &summary, const QString &body,
                const QStringList &actions, const QVariantMap &hints, int expireTimeout, const QDBusMessage &message)
    {
        Q_UNUSED(icon);
        calls.append(Call{app, replacesId, summary, body, actions, hints, expireTimeout});
        if (hung) {
            message.setDelayedReply(true);
            return 0;
        }
        return replacesId != 0 ? replacesId : ++m_lastId;
    }
    void CloseNotification(uint id) { closed.append(id); }

private:
    QDBusConnection m_bus;
    uint m_lastId = 40;
};

class DBusNotifierTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!bus.isRunning())
            GTEST_SKIP() << "dbus-daemon is not available";
    }

    std::unique_ptr<DBusNotifier> makeNotifier(std::chrono::milliseconds deadline = 5s)
    {
        auto notifier = std::make_unique<DBusNotifier>(bus.connect(), deadline);
        QObject::connect(notifier.get(), &DBusNotifier::idle, [this] { ++idles; });
        notifier->onAction([this](QString key) { actions.append(key); });
        return notifier;
    }

    bool available(DBusNotifier &notifier) { return orvane::waitFor(notifier.isAvailable(), 30s); }

    PrivateBus bus;
    int idles = 0;
    QStringList actions;
};

TEST_F(DBusNotifierTest, ShowsOneNotificationAndUpdatesItInPlace)
{
    FakeNotificationServer server(bus.connect());
    ASSERT_TRUE(server.start());
    auto notifier = makeNotifier();
    ASSERT_TRUE(available(*notifier));

    // Three texts before the service has answered the first: the first
    // creates the notification, the last replaces it, the middle one is
    // never sent (it is out of date).
    notifier->show(QStringLiteral("ORVANE peer"), QStringLiteral("starting…"));
    notifier->show(QStringLiteral("ORVANE peer"), QStringLiteral("polling"));
    notifier->show(QStringLiteral("ORVANE peer"), QStringLiteral("holding 3 shards"));
    ASSERT_TRUE(eventually([&] { return server.calls.size() == 2; }));
    const uint id = notifier->notificationId();
    ASSERT_NE(id, 0u);

    const FakeNotificationServer::Call first = server.calls.at(0);
    EXPECT_EQ(first.app, QStringLiteral("ORVANE"));
    EXPECT_EQ(first.replacesId, 0u);
    EXPECT_EQ(first.summary, QStringLiteral("ORVANE peer"));
    EXPECT_EQ(first.body, QStringLiteral("starting…"));
    EXPECT_EQ(first.actions, (QStringList{QStringLiteral("stop"), QStringLiteral("Stop")}));
    EXPECT_EQ(first.hints.value(QStringLiteral("urgency")).metaType().id(), QMetaType::UChar);
    EXPECT_EQ(first.hints.value(QStringLiteral("urgency")).toInt(), 0);
    // The installed desktop file's name, so the desktop shows the app's icon.
    EXPECT_EQ(first.hints.value(QStringLiteral("desktop-entry")).toString(), QStringLiteral("org.orvane.Orvane"));
    EXPECT_EQ(first.expireTimeout, -1);
    EXPECT_EQ(server.calls.at(1).replacesId, id);
    EXPECT_EQ(server.calls.at(1).body, QStringLiteral("holding 3 shards"));

    // Closing takes that notification away; the next text starts a new one.
    notifier->close();
    ASSERT_TRUE(eventually([&] { return server.closed.size() == 1; }));
    EXPECT_EQ(server.closed.at(0), id);
    EXPECT_EQ(notifier->notificationId(), 0u);
    notifier->show(QStringLiteral("ORVANE peer"), QStringLiteral("starting…"));
    ASSERT_TRUE(eventually([&] { return server.calls.size() == 3; }));
    EXPECT_EQ(server.calls.at(2).replacesId, 0u);
    // A second close() finds nothing shown and asks nothing of the service
    // (idle comes only once no call is in flight any more).
    ASSERT_TRUE(eventually([&] { return notifier->notificationId() != 0; }));
    const int idlesBefore = idles;
    notifier->close();
    notifier->close();
    ASSERT_TRUE(eventually([&] { return idles > idlesBefore; }));
    EXPECT_EQ(server.closed.size(), 2);
}

TEST_F(DBusNotifierTest, MarkupServiceGetsTheTextEscaped)
{
    FakeNotificationServer server(bus.connect());
    server.capabilities.append(QStringLiteral("body-markup"));
    ASSERT_TRUE(server.start());
    auto notifier = makeNotifier();
    ASSERT_TRUE(available(*notifier));
    notifier->show(QStringLiteral("ORVANE peer"), QStringLiteral("node said <b>busy</b> & slow"));
    ASSERT_TRUE(eventually([&] { return server.calls.size() == 1; }));
    EXPECT_EQ(server.calls.at(0).body, QStringLiteral("node said &lt;b&gt;busy&lt;/b&gt; &amp; slow"));
}

TEST_F(DBusNotifierTest, OnlyItsOwnNotificationsButtonsFromTheServiceReachTheHandler)
{
    FakeNotificationServer server(bus.connect());
    ASSERT_TRUE(server.start());
    auto notifier = makeNotifier();
    ASSERT_TRUE(available(*notifier));
    notifier->show(QStringLiteral("ORVANE peer"), QStringLiteral("starting…"));
    ASSERT_TRUE(eventually([&] { return notifier->notificationId() != 0; }));
    const uint id = notifier->notificationId();

    // Signals that must not count, each followed by a round trip through
    // the bus daemon so it is delivered before the one that does count.
    QDBusConnection impostor = bus.connect();
    struct Case {
        const char *what;
        bool fromService;
        uint id;
    };
    const Case ignored[] = {
        {"another program's notification", true, id + 1},
        {"a program that is not the service", false, id},
    };
    for (const Case &c : ignored) {
        SCOPED_TRACE(c.what);
        const QVariantList arguments{QVariant::fromValue(c.id), QStringLiteral("stop")};
        if (c.fromService)
            server.emitSignal(QStringLiteral("ActionInvoked"), arguments);
        else
            FakeNotificationServer::sendSignal(impostor, QStringLiteral("ActionInvoked"), arguments);
        if (c.fromService)
            server.roundTrip();
        else
            impostor.interface()->isServiceRegistered(QStringLiteral("x.y"));
    }
    server.emitSignal(QStringLiteral("ActionInvoked"), {QVariant::fromValue(id), QStringLiteral("stop")});
    ASSERT_TRUE(eventually([&] { return !actions.isEmpty(); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(actions, QStringList{QStringLiteral("stop")});

    // Dismissed by the user: the notification is gone, and a button of it
    // can no longer arrive; the next text starts a new one.
    server.emitSignal(QStringLiteral("NotificationClosed"), {QVariant::fromValue(id), QVariant::fromValue(2u)});
    ASSERT_TRUE(eventually([&] { return notifier->notificationId() == 0; }));
    notifier->show(QStringLiteral("ORVANE peer"), QStringLiteral("polling"));
    ASSERT_TRUE(eventually([&] { return server.calls.size() == 2; }));
    EXPECT_EQ(server.calls.at(1).replacesId, 0u);
}

TEST_F(DBusNotifierTest, WithoutServiceIsUnavailableAndShowsTheLatestTextWhenOneAppears)
{
    auto notifier = makeNotifier();
    EXPECT_FALSE(available(*notifier));
    notifier->show(QStringLiteral("ORVANE peer"), QStringLiteral("starting…"));
    notifier->show(QStringLiteral("ORVANE peer"), QStringLiteral("holding 3 shards"));
    EXPECT_EQ(notifier->notificationId(), 0u);

    // The desktop session starts after the peer.
    FakeNotificationServer server(bus.connect());
    ASSERT_TRUE(server.start());
    ASSERT_TRUE(eventually([&] { return server.calls.size() == 1 && notifier->notificationId() != 0; }));
    EXPECT_EQ(server.calls.at(0).body, QStringLiteral("holding 3 shards"));
    EXPECT_TRUE(available(*notifier));
}

TEST(DBusNotifier, WithoutBusIsUnavailableAndDoesNothing)
{
    const QString name = QStringLiteral("notifier-test-nobus");
    {
        DBusNotifier notifier(QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/orvane/bus"), name));
        int idles = 0;
        QObject::connect(&notifier, &DBusNotifier::idle, [&] { ++idles; });
        EXPECT_FALSE(orvane::waitFor(notifier.isAvailable(), 10s));
        notifier.show(QStringLiteral("ORVANE peer"), QStringLiteral("starting…"));
        notifier.close();
        EXPECT_EQ(notifier.notificationId(), 0u);
        EXPECT_EQ(idles, 0);
    }
    QDBusConnection::disconnectFromBus(name);
}

TEST_F(DBusNotifierTest, HungServiceCostsOneFailedCallAndNoWait)
{
    FakeNotificationServer server(bus.connect());
    server.hung = true;
    ASSERT_TRUE(server.start());
    constexpr auto deadline = 1s;
    auto notifier = makeNotifier(deadline);
    // The bus daemon says the service is there; it just never answers.
    EXPECT_TRUE(available(*notifier));
    const int idlesBefore = idles;

    QElapsedTimer clock;
    clock.start();
    notifier->show(QStringLiteral("ORVANE peer"), QStringLiteral("starting…"));
    notifier->show(QStringLiteral("ORVANE peer"), QStringLiteral("polling"));
    EXPECT_LT(clock.elapsed(), std::chrono::milliseconds(deadline).count()) << "show() waited for the service";

    // The first call gives up at its deadline; the waiting text goes next,
    // still as a new notification since no id ever came back.
    ASSERT_TRUE(eventually([&] { return server.calls.size() == 2; }, 20s));
    EXPECT_EQ(server.calls.at(1).body, QStringLiteral("polling"));
    EXPECT_EQ(server.calls.at(1).replacesId, 0u);
    ASSERT_TRUE(eventually([&] { return idles > idlesBefore; }, 20s));
    EXPECT_EQ(notifier->notificationId(), 0u);
}

} // namespace

#include "dbus_notifier_test.moc"

#endif
