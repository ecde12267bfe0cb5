// The desktop app lock's prompt against a fake polkit authority on a private
// bus (standing for the system bus): what the authority answers becomes the
// outcome, the check names this process and our action, a missing authority
// costs no wait, and a check nobody answers is withdrawn at its deadline.
#ifdef ORVANE_POLKIT_LOCAL_AUTH

#include "platform/desktop/polkit_local_auth.h"
#include "private_bus.h"
#include "services/account/security.h"
#include "services/wait_for.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QFile>
#include <QMap>

#include <gtest/gtest.h>

#include <unistd.h>

#include <memory>

using namespace orvane;
using namespace std::chrono_literals;
using orvane::test::eventually;
using orvane::test::PrivateBus;
using Outcome = LocalAuth::Outcome;

namespace {

// polkit's authority, reduced to CheckAuthorization and its cancellation.
// Checks that may not prompt (flags 0) get `probe`, the others `prompt`.
class FakeAuthority : public QDBusVirtualObject {
public:
    enum class Answer {
        Authorized,     // (true, false): granted, with or without a dialog
        Challenge,      // (false, true): a prompt would decide; with prompting allowed, no agent to ask
        NotAuthorized,  // (false, false): refused (a wrong password, or a session the policy leaves out)
        Dismissed,      // (false, false) with polkit.dismissed: the user closed the dialog
        CancelledError, // the check was withdrawn
        NotRegistered,  // our action is not installed
        Silent,         // never answers; answers Cancelled once the check is withdrawn, as polkit does
    };

    struct Check {
        QString signature;
        QString subjectKind;
        QVariantMap subject;
        QString action;
        QMap<QString, QString> details;
        quint32 flags = 0;
        QString cancellationId;
    };

    explicit FakeAuthority(QDBusConnection bus) : m_bus(std::move(bus)) {}
    ~FakeAuthority() override
    {
        // The next fake of the test takes the name.
        m_bus.unregisterService(QString::fromLatin1(PolkitLocalAuth::Service));
        m_bus.unregisterObject(QString::fromLatin1(PolkitLocalAuth::Path));
    }

    bool start()
    {
        return m_bus.registerVirtualObject(QString::fromLatin1(PolkitLocalAuth::Path), this) &&
               m_bus.registerService(QString::fromLatin1(PolkitLocalAuth::Service));
    }

    QString introspect(const QString &) const override { return {}; }

    bool handleMessage(const QDBusMessage &message, const QDBusConnection &) override
    {
        if (message.interface() != QLatin1String(PolkitLocalAuth::Interface))
            return false;
        if (message.member() == QStringLiteral("CancelCheckAuthorization")) {
            const QString id = message.arguments().value(0).toString();
            cancels.append(id);
            if (m_held.contains(id))
                m_bus.send(m_held.take(id).createErrorReply(QString::fromLatin1(PolkitLocalAuth::CancelledError),
                                                            QStringLiteral("Authorization request was cancelled")));
            m_bus.send(message.createReply());
            return true;
        }
        if (message.member() != QStringLiteral("CheckAuthorization"))
            return false;
        Check check = read(message);
        checks.append(check);
        const Answer answer = check.flags == 0 ? probe : prompt;
        switch (answer) {
        case Answer::Silent:
            m_held.insert(check.cancellationId, message);
            return true;
        case Answer::CancelledError:
            m_bus.send(message.createErrorReply(QString::fromLatin1(PolkitLocalAuth::CancelledError),
                                                QStringLiteral("Authorization request was cancelled")));
            return true;
        case Answer::NotRegistered:
            m_bus.send(message.createErrorReply(
                QStringLiteral("org.freedesktop.PolicyKit1.Error.Failed"),
                QStringLiteral("Action %1 is not registered").arg(QString::fromLatin1(PolkitLocalAuth::ActionId))));
            return true;
        default:
            break;
        }
        QMap<QString, QString> details;
        if (answer == Answer::Dismissed)
            details.insert(QStringLiteral("polkit.dismissed"), QStringLiteral("true"));
        QDBusArgument result;
        result.beginStructure();
        result << (answer == Answer::Authorized) << (answer == Answer::Challenge) << details;
        result.endStructure();
        m_bus.send(message.createReply(QVariant::fromValue(result)));
        return true;
    }

    Answer probe = Answer::Challenge;
    Answer prompt = Answer::Authorized;
    QList<Check> checks;
    QStringList cancels;

private:
    static Check read(const QDBusMessage &message)
    {
        Check check;
        check.signature = message.signature();
        const QList<QVariant> args = message.arguments();
        if (check.signature != QStringLiteral("(sa{sv})sa{ss}us"))
            return check;
        const QDBusArgument subject = args.at(0).value<QDBusArgument>();
        subject.beginStructure();
        subject >> check.subjectKind >> check.subject;
        subject.endStructure();
        check.action = args.at(1).toString();
        args.at(2).value<QDBusArgument>() >> check.details;
        check.flags = args.at(3).toUInt();
        check.cancellationId = args.at(4).toString();
        return check;
    }

    QDBusConnection m_bus;
    QMap<QString, QDBusMessage> m_held; // silent checks, by cancellation id
};

// This process's start time, field 22 of /proc/self/stat (the 20th after the
// program's name, which ends the line's only ") ").
quint64 ownStartTime()
{
    QFile file(QStringLiteral("/proc/self/stat"));
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray line = file.read(4096);
    const QByteArray afterName = line.mid(line.lastIndexOf(") ") + 2);
    return afterName.split(' ').value(19).toULongLong();
}

class PolkitLocalAuthTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!systemBus.isRunning())
            GTEST_SKIP() << "dbus-daemon is not available";
    }

    std::shared_ptr<PolkitLocalAuth> makeAuth(PolkitLocalAuth::Deadlines deadlines = {})
    {
        return std::make_shared<PolkitLocalAuth>(systemBus.connect(), deadlines);
    }

    // Long enough never to be reached by an answer that comes.
    static constexpr PolkitLocalAuth::Deadlines unreachable{10min, 10min};

    PrivateBus systemBus;
};

TEST_F(PolkitLocalAuthTest, TheAuthoritysAnswerIsTheOutcome)
{
    using Answer = FakeAuthority::Answer;
    struct Case {
        const char *what;
        Answer answer;
        Outcome outcome;
    };
    const Case cases[] = {
        {"granted", Answer::Authorized, Outcome::Passed},
        {"refused", Answer::NotAuthorized, Outcome::Failed},
        {"the user closed the dialog", Answer::Dismissed, Outcome::Cancelled},
        {"the check was withdrawn", Answer::CancelledError, Outcome::Cancelled},
        {"no agent in the session to ask", Answer::Challenge, Outcome::Failed},
    };
    FakeAuthority authority(systemBus.connect());
    ASSERT_TRUE(authority.start());
    auto auth = makeAuth(unreachable);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        authority.prompt = c.answer;
        EXPECT_EQ(waitFor(auth->authenticate(QStringLiteral("Unlock ORVANE"), {}), 60s), c.outcome);
    }
    EXPECT_TRUE(authority.cancels.isEmpty()) << "every check was answered: none to withdraw";

    // polkit failing is an error of the platform, not a refusal by the user.
    authority.prompt = Answer::NotRegistered;
    try {
        waitFor(auth->authenticate(QStringLiteral("Unlock ORVANE"), {}), 60s);
        ADD_FAILURE() << "polkit's error was taken for an outcome";
    } catch (const WaitTimeout &) {
        ADD_FAILURE() << "no end to the check polkit refused";
    } catch (const std::runtime_error &e) {
        EXPECT_NE(std::string(e.what()).find("is not registered"), std::string::npos) << e.what();
    }
}

TEST_F(PolkitLocalAuthTest, TheCheckNamesThisProcessAndOurAction)
{
    FakeAuthority authority(systemBus.connect());
    ASSERT_TRUE(authority.start());
    auto auth = makeAuth(unreachable);
    ASSERT_TRUE(waitFor(auth->isSupported(), 60s));
    ASSERT_EQ(waitFor(auth->authenticate(QStringLiteral("Unlock ORVANE"), {}), 60s), Outcome::Passed);
    ASSERT_EQ(waitFor(auth->authenticate(QStringLiteral("Unlock ORVANE"), {}), 60s), Outcome::Passed);
    ASSERT_EQ(authority.checks.size(), 3);

    for (const FakeAuthority::Check &check : std::as_const(authority.checks)) {
        ASSERT_EQ(check.signature, QStringLiteral("(sa{sv})sa{ss}us"));
        EXPECT_EQ(check.subjectKind, QStringLiteral("unix-process"));
        // polkit takes each of these in one D-Bus type only.
        EXPECT_EQ(check.subject.value(QStringLiteral("pid")).metaType(), QMetaType::fromType<quint32>());
        EXPECT_EQ(check.subject.value(QStringLiteral("pid")).toUInt(), quint32(::getpid()));
        EXPECT_EQ(check.subject.value(QStringLiteral("start-time")).metaType(), QMetaType::fromType<quint64>());
        EXPECT_EQ(check.subject.value(QStringLiteral("start-time")).toULongLong(), ownStartTime());
        EXPECT_NE(ownStartTime(), 0u);
        EXPECT_EQ(check.subject.value(QStringLiteral("uid")).metaType(), QMetaType::fromType<qint32>());
        EXPECT_EQ(check.subject.value(QStringLiteral("uid")).toInt(), int(::getuid()));
        EXPECT_EQ(check.action, QStringLiteral("org.orvane.client.unlock"));
        EXPECT_TRUE(check.details.isEmpty()) << "polkit refuses details from an unprivileged caller";
    }
    EXPECT_EQ(authority.checks.at(0).flags, 0u) << "the probe never prompts";
    EXPECT_EQ(authority.checks.at(1).flags, PolkitLocalAuth::AllowUserInteraction);
    EXPECT_EQ(authority.checks.at(2).flags, PolkitLocalAuth::AllowUserInteraction);
    EXPECT_FALSE(authority.checks.at(1).cancellationId.isEmpty());
    EXPECT_NE(authority.checks.at(1).cancellationId, authority.checks.at(2).cancellationId)
        << "each prompt can be withdrawn on its own";
}

TEST_F(PolkitLocalAuthTest, SupportedWhereAPromptCanDecide)
{
    using Answer = FakeAuthority::Answer;
    struct Case {
        const char *what;
        bool authority;
        Answer probe;
        bool supported;
    };
    const Case cases[] = {
        {"the policy asks for the user's password", true, Answer::Challenge, true},
        {"a local rule grants it without asking", true, Answer::Authorized, true},
        {"the policy says no in this session", true, Answer::NotAuthorized, false},
        {"our action is not installed", true, Answer::NotRegistered, false},
        {"no polkit on the bus", false, Answer::Challenge, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<FakeAuthority> authority;
        if (c.authority) {
            authority = std::make_unique<FakeAuthority>(systemBus.connect());
            authority->probe = c.probe;
            ASSERT_TRUE(authority->start());
        }
        // A deadline that is never reached: every answer here comes at once.
        EXPECT_EQ(waitFor(makeAuth(unreachable)->isSupported(), 60s), c.supported);
        if (authority)
            EXPECT_TRUE(authority->checks.value(0).flags == 0) << "the probe never prompts";
    }
}

TEST_F(PolkitLocalAuthTest, AnAuthorityThatNeverAnswersIsLeftAtTheDeadline)
{
    FakeAuthority authority(systemBus.connect());
    authority.probe = FakeAuthority::Answer::Silent;
    authority.prompt = FakeAuthority::Answer::Silent;
    ASSERT_TRUE(authority.start());
    auto auth = makeAuth({300ms, 300ms});

    EXPECT_FALSE(waitFor(auth->isSupported(), 60s));
    EXPECT_EQ(waitFor(auth->authenticate(QStringLiteral("Unlock ORVANE"), {}), 60s), Outcome::Cancelled);
    // The dialog may still be up: the check is withdrawn, by its id. (The
    // deadline may pass before the authority has even read the checks.)
    ASSERT_TRUE(eventually([&] { return authority.checks.size() == 2 && !authority.cancels.isEmpty(); }));
    EXPECT_EQ(authority.cancels, QStringList{authority.checks.at(1).cancellationId});
}

// The app takes "no prompt" for "nothing to confirm": a confirmation shown
// for the prompt asks for no password. polkit failing after it was found
// there must refuse the confirmation, not wave it through.
TEST_F(PolkitLocalAuthTest, APromptFoundOnceIsNotLostWhenPolkitFails)
{
    using Answer = FakeAuthority::Answer;
    struct Case {
        const char *what;
        Answer later; // what the authority answers after the first probe
    };
    const Case cases[] = {
        {"our action was removed", Answer::NotRegistered},
        {"polkit stopped answering", Answer::Silent},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        FakeAuthority authority(systemBus.connect());
        ASSERT_TRUE(authority.start());
        auto auth = makeAuth({300ms, 300ms});
        ASSERT_TRUE(waitFor(auth->isSupported(), 60s));

        authority.probe = c.later;
        authority.prompt = c.later;
        EXPECT_TRUE(waitFor(auth->isSupported(), 60s));
        Security security(nullptr, nullptr, auth); // prove() reads no store
        EXPECT_FALSE(waitFor(security.prove(QStringLiteral("Confirm the export")), 60s));
        // (Under load the prompt's deadline may pass before the authority read it.)
        EXPECT_TRUE(eventually([&] { return authority.checks.size() == 2; })) << "one probe, then the prompt";
    }
}

TEST(PolkitLocalAuth, WithoutASystemBusIsUnsupportedAtOnce)
{
    const QString name = QStringLiteral("polkit-test-nosystem");
    {
        PolkitLocalAuth auth(QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/orvane/bus"), name));
        auto asking = auth.isSupported();
        EXPECT_TRUE(asking.isReady()) << "answered without a call";
        EXPECT_FALSE(waitFor(std::move(asking), 60s));
        EXPECT_EQ(auth.kind(), LocalAuth::Kind::SystemPassword);
    }
    QDBusConnection::disconnectFromBus(name);
}

} // namespace

#endif
