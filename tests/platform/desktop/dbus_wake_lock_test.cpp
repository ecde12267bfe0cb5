// The desktop wake lock against fake logind and screen saver services on a
// private bus: the inhibitor is taken with the first hold and let go with
// the last, logind's descriptor is really closed, the screen saver stands in
// where logind is missing, and a missing or silent service costs no wait.
#ifdef ORVANE_DBUS_WAKE_LOCK

#include "platform/desktop/dbus_wake_lock.h"
#include "private_bus.h"
#include "services/nudges/wake_holds.h"

#include <QDBusMessage>
#include <QDBusUnixFileDescriptor>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <poll.h>
#include <unistd.h>

#include <memory>

using namespace orvane;
using namespace std::chrono_literals;
using orvane::test::eventually;
using orvane::test::PrivateBus;

namespace {

// logind's manager, reduced to Inhibit: it hands out the write end of a pipe
// and keeps the read end, so the test sees the inhibitor end exactly when the
// last copy of the descriptor is closed (the read end then reports a hang-up).
class FakeLogind : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")
public:
    struct Call {
        QString what, who, why, mode;
    };

    explicit FakeLogind(QDBusConnection bus) : m_bus(std::move(bus)) {}
    ~FakeLogind() override
    {
        for (int fd : std::as_const(m_readEnds))
            ::close(fd);
    }

    bool start()
    {
        return m_bus.registerObject(QString::fromLatin1(DBusWakeLock::LogindPath), this,
                                    QDBusConnection::ExportAllSlots) &&
               m_bus.registerService(QString::fromLatin1(DBusWakeLock::LogindService));
    }

    // Inhibitors whose holder has not closed its descriptor yet.
    int open() const
    {
        int count = 0;
        for (int fd : m_readEnds) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 0) == 0)
                ++count; // no hang-up: a writer still holds it
        }
        return count;
    }

    QList<Call> calls;
    bool silent = false;

public Q_SLOTS:
    QDBusUnixFileDescriptor Inhibit(const QString &what, const QString &who, const QString &why, const QString &mode,
                                    const QDBusMessage &message)
    {
        calls.append(Call{what, who, why, mode});
        if (silent) {
            message.setDelayedReply(true);
            return {};
        }
        int ends[2];
        if (::pipe(ends) != 0)
            return {};
        m_readEnds.append(ends[0]);
        QDBusUnixFileDescriptor handed(ends[1]); // a copy of its own
        ::close(ends[1]);
        return handed;
    }

private:
    QDBusConnection m_bus;
    QList<int> m_readEnds;
};

class FakeScreenSaver : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")
public:
    explicit FakeScreenSaver(QDBusConnection bus) : m_bus(std::move(bus)) {}
    bool start()
    {
        return m_bus.registerObject(QString::fromLatin1(DBusWakeLock::ScreenSaverPath), this,
                                    QDBusConnection::ExportAllSlots) &&
               m_bus.registerService(QString::fromLatin1(DBusWakeLock::ScreenSaverService));
    }

    QList<uint> active;
    QStringList whys;

public Q_SLOTS:
    uint Inhibit(const QString &who, const QString &why)
    {
        Q_UNUSED(who);
        whys.append(why);
        active.append(++m_last);
        return m_last;
    }
    void UnInhibit(uint cookie) { active.removeAll(cookie); }

private:
    QDBusConnection m_bus;
    uint m_last = 7;
};

class DBusWakeLockTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!systemBus.isRunning() || !sessionBus.isRunning())
            GTEST_SKIP() << "dbus-daemon is not available";
    }

    std::shared_ptr<DBusWakeLock> makeLock(std::chrono::milliseconds deadline = 5s)
    {
        auto lock = std::make_shared<DBusWakeLock>(systemBus.connect(), sessionBus.connect(), deadline);
        QObject::connect(lock.get(), &DBusWakeLock::settled, [this] { ++settles; });
        return lock;
    }

    // Waits until the lock has no call in flight any more.
    bool settle()
    {
        return eventually([this] { return std::exchange(settles, 0) > 0; }, 30s);
    }

    PrivateBus systemBus; // stands for the system bus, where logind lives
    PrivateBus sessionBus;
    int settles = 0;
};

TEST_F(DBusWakeLockTest, LogindInhibitorIsHeldFromTheFirstHoldToTheLast)
{
    FakeLogind logind(systemBus.connect());
    ASSERT_TRUE(logind.start());
    FakeScreenSaver screenSaver(sessionBus.connect());
    ASSERT_TRUE(screenSaver.start());
    auto lock = makeLock();
    WakeHolds holds(lock);

    auto nudge = holds.take();
    ASSERT_TRUE(eventually([&] { return lock->held() == DBusWakeLock::Held::Logind; }));
    EXPECT_EQ(logind.open(), 1);
    ASSERT_EQ(logind.calls.size(), 1);
    EXPECT_EQ(logind.calls.at(0).what, QStringLiteral("idle:sleep"));
    EXPECT_EQ(logind.calls.at(0).who, QStringLiteral("ORVANE"));
    EXPECT_FALSE(logind.calls.at(0).why.isEmpty());
    EXPECT_EQ(logind.calls.at(0).mode, QStringLiteral("block"));
    EXPECT_TRUE(screenSaver.active.isEmpty()) << "logind was there: the screen saver is not asked";

    // A second holder joins; the first one leaving keeps the lock.
    auto voice = holds.take();
    nudge.release();
    EXPECT_TRUE(lock->isEnabled());
    EXPECT_EQ(logind.open(), 1);
    EXPECT_EQ(logind.calls.size(), 1) << "one inhibitor for all holders";

    voice.release();
    ASSERT_TRUE(eventually([&] { return logind.open() == 0; }));
    EXPECT_EQ(lock->held(), DBusWakeLock::Held::None);

    // Taken again after it was let go: a fresh inhibitor.
    auto again = holds.take();
    ASSERT_TRUE(eventually([&] { return lock->held() == DBusWakeLock::Held::Logind; }));
    EXPECT_EQ(logind.open(), 1);
    EXPECT_EQ(logind.calls.size(), 2);
    again.release();
    ASSERT_TRUE(eventually([&] { return logind.open() == 0; }));
    // The lock going away (the app closing) ends it too.
    auto direct = makeLock();
    direct->setEnabled(true);
    ASSERT_TRUE(eventually([&] { return direct->held() == DBusWakeLock::Held::Logind; }));
    direct.reset();
    EXPECT_EQ(logind.open(), 0);
}

TEST_F(DBusWakeLockTest, LetGoBeforeLogindAnswersClosesTheInhibitorItGetsLate)
{
    FakeLogind logind(systemBus.connect());
    ASSERT_TRUE(logind.start());
    auto lock = makeLock();
    lock->setEnabled(true);
    lock->setEnabled(false); // the answer is still on its way
    ASSERT_TRUE(eventually([&] { return logind.calls.size() == 1; }));
    ASSERT_TRUE(settle());
    EXPECT_EQ(logind.open(), 0);
    EXPECT_EQ(lock->held(), DBusWakeLock::Held::None);
}

TEST_F(DBusWakeLockTest, WithoutLogindTheScreenSaverHoldsIt)
{
    FakeScreenSaver screenSaver(sessionBus.connect());
    ASSERT_TRUE(screenSaver.start());
    auto lock = makeLock();
    WakeHolds holds(lock);
    auto hold = holds.take();
    ASSERT_TRUE(eventually([&] { return lock->held() == DBusWakeLock::Held::ScreenSaver; }));
    EXPECT_EQ(screenSaver.active.size(), 1);
    EXPECT_EQ(screenSaver.whys.value(0), DBusWakeLock::reason());
    hold.release();
    ASSERT_TRUE(eventually([&] { return screenSaver.active.isEmpty(); }));
    EXPECT_EQ(lock->held(), DBusWakeLock::Held::None);
}

// Nothing to hold the lock with: no lock, and nobody waits for it.
TEST_F(DBusWakeLockTest, MissingOrSilentServicesMeanNoLockAndNoWait)
{
    struct Case {
        const char *what;
        bool silentLogind;
    };
    const Case cases[] = {{"no service on either bus", false}, {"logind takes the call and never answers", true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<FakeLogind> logind;
        if (c.silentLogind) {
            logind = std::make_unique<FakeLogind>(systemBus.connect());
            logind->silent = true;
            ASSERT_TRUE(logind->start());
        }
        constexpr auto deadline = 1s;
        auto lock = makeLock(deadline);
        QElapsedTimer clock;
        clock.start();
        lock->setEnabled(true);
        EXPECT_LT(clock.elapsed(), std::chrono::milliseconds(deadline).count()) << "setEnabled() waited";
        ASSERT_TRUE(settle());
        EXPECT_EQ(lock->held(), DBusWakeLock::Held::None);
        EXPECT_TRUE(lock->isEnabled()) << "what was asked is remembered";
        lock->setEnabled(false);
        ASSERT_TRUE(settle());
        if (logind)
            EXPECT_EQ(logind->calls.size(), 1);
    }
}

TEST(DBusWakeLock, WithoutAnyBusDoesNothing)
{
    const QString system = QStringLiteral("wake-lock-test-nosystem");
    const QString session = QStringLiteral("wake-lock-test-nosession");
    {
        DBusWakeLock lock(QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/orvane/bus"), system),
                          QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/orvane/bus"), session));
        int settles = 0;
        QObject::connect(&lock, &DBusWakeLock::settled, [&] { ++settles; });
        lock.setEnabled(true);
        EXPECT_EQ(settles, 1) << "settled at once, without a call";
        EXPECT_EQ(lock.held(), DBusWakeLock::Held::None);
        lock.setEnabled(false);
    }
    QDBusConnection::disconnectFromBus(system);
    QDBusConnection::disconnectFromBus(session);
}

} // namespace

#include "dbus_wake_lock_test.moc"

#endif
