#include "polkit_local_auth.h"

#include <QCoreApplication>
#include <QCoro/QCoroDBusPendingCall>
#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QFile>
#include <QLoggingCategory>
#include <QMap>

#include <atomic>
#include <optional>
#include <stdexcept>

#include <unistd.h>

namespace orvane {

namespace {

Q_LOGGING_CATEGORY(polkitLog, "orvane.polkit")

// The start of this process in clock ticks after boot, as polkit reads it
// for the pid: field 22 of /proc/self/stat. The program's name (field 2)
// may hold spaces and parentheses, so counting starts after its last ')'.
std::optional<quint64> startTime()
{
    QFile file(QStringLiteral("/proc/self/stat"));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray stat = file.read(4096);
    const qsizetype nameEnd = stat.lastIndexOf(')');
    if (nameEnd < 0)
        return std::nullopt;
    const QList<QByteArray> fields = stat.mid(nameEnd + 1).simplified().split(' ');
    constexpr int firstField = 3; // the state, right after the name
    bool ok = false;
    const quint64 ticks = fields.value(22 - firstField).toULongLong(&ok);
    if (!ok)
        return std::nullopt;
    return ticks;
}

QDBusMessage authorityCall(const QString &method)
{
    return QDBusMessage::createMethodCall(QString::fromLatin1(PolkitLocalAuth::Service),
                                          QString::fromLatin1(PolkitLocalAuth::Path),
                                          QString::fromLatin1(PolkitLocalAuth::Interface), method);
}

// CheckAuthorization(subject (sa{sv}), action_id s, details a{ss}, flags u,
// cancellation_id s) about this process and our action.
QDBusMessage checkCall(quint32 flags, const QString &cancellationId)
{
    QDBusArgument subject;
    subject.beginStructure();
    subject << QStringLiteral("unix-process") << PolkitLocalAuth::processDetails();
    subject.endStructure();
    // No details: polkit refuses them from a caller that is neither root nor
    // the action's owner (they could change the dialog's text).
    QDBusArgument details;
    details.beginMap(QMetaType::fromType<QString>(), QMetaType::fromType<QString>());
    details.endMap();
    QDBusMessage call = authorityCall(QStringLiteral("CheckAuthorization"));
    call << QVariant::fromValue(subject) << QString::fromLatin1(PolkitLocalAuth::ActionId)
         << QVariant::fromValue(details) << flags << cancellationId;
    return call;
}

// Unique among this process's checks, as polkit wants of one caller.
QString nextCancellationId()
{
    static std::atomic<quint64> count{0};
    return QStringLiteral("orvane-%1-%2").arg(QCoreApplication::applicationPid()).arg(++count);
}

struct CheckResult {
    bool authorized = false;
    bool challenge = false;
    QMap<QString, QString> details;
};

std::optional<CheckResult> parseResult(const QDBusMessage &reply)
{
    if (reply.signature() != QStringLiteral("(bba{ss})"))
        return std::nullopt;
    const QDBusArgument argument = reply.arguments().value(0).value<QDBusArgument>();
    CheckResult result;
    argument.beginStructure();
    argument >> result.authorized >> result.challenge >> result.details;
    argument.endStructure();
    return result;
}

// The errors a call ends with when its deadline passed (or the authority
// left the bus without answering).
bool isNoAnswer(const QString &errorName)
{
    return errorName == QStringLiteral("org.freedesktop.DBus.Error.NoReply") ||
           errorName == QStringLiteral("org.freedesktop.DBus.Error.Timeout") ||
           errorName == QStringLiteral("org.freedesktop.DBus.Error.TimedOut");
}

} // namespace

PolkitLocalAuth::PolkitLocalAuth(QDBusConnection systemBus) : PolkitLocalAuth(std::move(systemBus), Deadlines{}) {}

PolkitLocalAuth::PolkitLocalAuth(QDBusConnection systemBus, Deadlines deadlines)
    : m_bus(std::move(systemBus)), m_deadlines(deadlines)
{
}

QVariantMap PolkitLocalAuth::processDetails()
{
    QVariantMap details;
    details.insert(QStringLiteral("pid"), QVariant::fromValue(quint32(QCoreApplication::applicationPid())));
    // Without a start time polkit would read it itself, after the fact; 0
    // tells it to (only where /proc cannot be read).
    details.insert(QStringLiteral("start-time"), QVariant::fromValue(quint64(startTime().value_or(0))));
    details.insert(QStringLiteral("uid"), QVariant::fromValue(qint32(::getuid())));
    return details;
}

// The coroutines below copy what they need before their first wait, so
// nothing of the object is touched after it.

QCoro::Task<bool> PolkitLocalAuth::isSupported()
{
    QDBusConnection bus = m_bus;
    const std::chrono::milliseconds deadline = m_deadlines.probe;
    const std::shared_ptr<bool> seenSupported = m_seenSupported;
    if (*seenSupported)
        co_return true;
    if (!bus.isConnected()) {
        qCDebug(polkitLog) << "no system bus: the app lock uses the password";
        co_return false;
    }
    // Without AllowUserInteraction polkit decides at once and shows nothing.
    const QDBusPendingCall pending = bus.asyncCall(checkCall(0, QString()), int(deadline.count()));
    const QDBusMessage reply = co_await pending;
    if (reply.type() == QDBusMessage::ErrorMessage) {
        // No polkit (ServiceUnknown), our action not installed ("... is not
        // registered"), or no answer in time.
        qCDebug(polkitLog) << "polkit cannot guard the app lock:" << reply.errorName() << reply.errorMessage();
        co_return false;
    }
    const std::optional<CheckResult> result = parseResult(reply);
    if (!result) {
        qCDebug(polkitLog) << "polkit's answer has the wrong shape:" << reply.signature();
        co_return false;
    }
    if (!result->authorized && !result->challenge)
        qCDebug(polkitLog) << "the policy lets no prompt decide in this session: the app lock uses the password";
    const bool supported = result->authorized || result->challenge;
    if (supported)
        *seenSupported = true; // never back: another probe may have seen it first
    co_return supported;
}

QCoro::Task<LocalAuth::Outcome> PolkitLocalAuth::authenticate(QString, Options)
{
    QDBusConnection bus = m_bus;
    const std::chrono::milliseconds deadline = m_deadlines.prompt;
    if (!bus.isConnected())
        throw std::runtime_error("no system bus to reach polkit on");
    const QString cancellationId = nextCancellationId();
    const QDBusPendingCall pending =
        bus.asyncCall(checkCall(AllowUserInteraction, cancellationId), int(deadline.count()));
    const QDBusMessage reply = co_await pending;
    if (reply.type() == QDBusMessage::ErrorMessage) {
        if (reply.errorName() == QLatin1String(CancelledError))
            co_return Outcome::Cancelled;
        if (isNoAnswer(reply.errorName())) {
            // The dialog may still be up: withdrawing the check makes the
            // agent close it. Nothing waits for the answer to that either.
            QDBusMessage cancel = authorityCall(QStringLiteral("CancelCheckAuthorization"));
            cancel << cancellationId;
            bus.send(cancel);
            qCDebug(polkitLog) << "no answer from polkit in time, check withdrawn:" << reply.errorMessage();
            co_return Outcome::Cancelled;
        }
        throw std::runtime_error("polkit: " + reply.errorMessage().toStdString());
    }
    const std::optional<CheckResult> result = parseResult(reply);
    if (!result)
        throw std::runtime_error("polkit's answer has the wrong shape: " + reply.signature().toStdString());
    if (result->authorized)
        co_return Outcome::Passed;
    if (result->details.contains(QStringLiteral("polkit.dismissed")))
        co_return Outcome::Cancelled;
    if (result->challenge) {
        // A prompt would have decided, yet none was shown: this session has
        // no authentication agent.
        qCDebug(polkitLog) << "no polkit authentication agent in this session to ask";
    }
    co_return Outcome::Failed;
}

} // namespace orvane
