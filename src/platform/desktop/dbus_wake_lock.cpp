/*
 * Runs the wake lock as a small state machine. setEnabled records the wish and calls pump. pump
 * either starts one asynchronous D-Bus call through ask or releases what is held. Each answer or
 * failure slot clears the in-flight flag and goes back to pump, except a logind failure while the
 * lock is still wanted, which asks the screen saver next. settled is emitted whenever pump finds
 * nothing left to start.
 */
#include "dbus_wake_lock.h"

#include <QDBusError>
#include <QDBusMessage>
#include <QLoggingCategory>

namespace orvane {

namespace {

Q_LOGGING_CATEGORY(wakeLog, "orvane.wakelock")

QDBusMessage logindCall(const QString &method)
{
    return QDBusMessage::createMethodCall(QString::fromLatin1(DBusWakeLock::LogindService),
                                          QString::fromLatin1(DBusWakeLock::LogindPath),
                                          QString::fromLatin1(DBusWakeLock::LogindInterface), method);
}

QDBusMessage screenSaverCall(const QString &method)
{
    return QDBusMessage::createMethodCall(QString::fromLatin1(DBusWakeLock::ScreenSaverService),
                                          QString::fromLatin1(DBusWakeLock::ScreenSaverPath),
                                          QString::fromLatin1(DBusWakeLock::ScreenSaverInterface), method);
}

} // namespace

// The deadline becomes the timeout, in milliseconds, of each Inhibit call made by ask.
DBusWakeLock::DBusWakeLock(QDBusConnection systemBus, QDBusConnection sessionBus, std::chrono::milliseconds deadline,
                           QObject *parent)
    : QObject(parent), m_system(std::move(systemBus)), m_session(std::move(sessionBus)), m_deadline(deadline)
{
}

DBusWakeLock::~DBusWakeLock()
{
    // Closing logind's descriptor ends its inhibitor; the screen saver's
    // needs a word (sent without waiting for the answer).
    m_wanted = false;
    letGo();
}

QString DBusWakeLock::reason()
{
    return QStringLiteral("A conversation is waiting for a being's next message");
}

void DBusWakeLock::setEnabled(bool on)
{
    if (on == m_wanted)
        return;
    m_wanted = on;
    // Turning the lock off clears the give-up mark, so the next request to turn it on tries both
    // services again.
    if (!on)
        m_gaveUp = false;
    pump();
}

// Example: setEnabled(true) with a connected system bus calls ask(Logind). If logind fails, the
// screen saver is asked. Its cookie sets Held::ScreenSaver and calls this again, which finds the
// wish met and emits settled.
void DBusWakeLock::pump()
{
    // The slot that ends the pending call calls pump again, so any change of wish made meanwhile
    // is handled then.
    if (m_inFlight)
        return;
    if (m_wanted && m_held == Held::None && !m_gaveUp) {
        // Without a system bus, logind is skipped and the screen saver is asked directly.
        ask(m_system.isConnected() ? Step::Logind : Step::ScreenSaver);
        return;
    }
    if (!m_wanted && m_held != Held::None)
        letGo();
    Q_EMIT settled();
}

void DBusWakeLock::ask(Step step)
{
    QDBusMessage call;
    QDBusConnection bus = m_session;
    // Defaults are for the screen saver; the logind branch overrides the bus and both slots.
    const char *onAnswer = SLOT(screenSaverAnswered(QDBusMessage));
    const char *onError = SLOT(screenSaverFailed(QDBusError));
    if (step == Step::Logind) {
        call = logindCall(QStringLiteral("Inhibit"));
        call << QStringLiteral("idle:sleep") << QString::fromLatin1(Who) << reason() << QStringLiteral("block");
        bus = m_system;
        onAnswer = SLOT(logindAnswered(QDBusMessage));
        onError = SLOT(logindFailed(QDBusError));
    } else {
        call = screenSaverCall(QStringLiteral("Inhibit"));
        call << QString::fromLatin1(Who) << reason();
    }
    // A callback rather than a pending-call watcher: the answer (and the
    // descriptor it carries) is freed as soon as the slot returns, so the
    // only open copy of the inhibitor is ours.
    m_inFlight = bus.isConnected() && bus.callWithCallback(call, this, onAnswer, onError, int(m_deadline.count()));
    // When the call could not even be queued, the failure slot runs synchronously. Logind then
    // falls through to the screen saver, and the screen saver ends in the give-up mark, so this
    // recursion stops after at most two steps.
    if (!m_inFlight) {
        if (step == Step::Logind)
            logindFailed(QDBusError(QDBusError::Disconnected, QStringLiteral("no system bus")));
        else
            screenSaverFailed(QDBusError(QDBusError::Disconnected, QStringLiteral("no session bus")));
    }
}

void DBusWakeLock::logindAnswered(const QDBusMessage &reply)
{
    m_inFlight = false;
    // A reply without a first argument yields an invalid descriptor and is treated as a logind
    // failure.
    const QDBusUnixFileDescriptor fd = reply.arguments().value(0).value<QDBusUnixFileDescriptor>();
    if (!fd.isValid()) {
        logindFailed(QDBusError(QDBusError::InvalidSignature, QStringLiteral("no descriptor in the answer")));
        return;
    }
    // Held from here on even if the lock was let go meanwhile: pump()
    // closes it again at once.
    m_inhibitor = fd;
    m_held = Held::Logind;
    pump();
}

void DBusWakeLock::logindFailed(const QDBusError &error)
{
    m_inFlight = false;
    qCDebug(wakeLog) << "no logind inhibitor:" << error.message() << "- trying the screen saver";
    // The fallback is only asked for while the lock is still wanted; otherwise pump settles.
    if (m_wanted)
        ask(Step::ScreenSaver);
    else
        pump();
}

void DBusWakeLock::screenSaverAnswered(const QDBusMessage &reply)
{
    m_inFlight = false;
    const QVariant cookie = reply.arguments().value(0);
    // Only an exact unsigned integer counts as a cookie; any other reply is a failure.
    if (cookie.metaType().id() != QMetaType::UInt) {
        screenSaverFailed(QDBusError(QDBusError::InvalidSignature, QStringLiteral("no cookie in the answer")));
        return;
    }
    m_cookie = cookie.toUInt();
    m_held = Held::ScreenSaver;
    pump();
}

void DBusWakeLock::screenSaverFailed(const QDBusError &error)
{
    m_inFlight = false;
    qCDebug(wakeLog) << "no screen saver inhibit either:" << error.message()
                     << "- the computer may sleep while a conversation waits";
    // The attempt is given up only if the lock is still wanted. If it was let go meanwhile, the
    // next request tries again.
    m_gaveUp = m_wanted;
    pump();
}

void DBusWakeLock::letGo()
{
    if (m_held == Held::Logind) {
        m_inhibitor = QDBusUnixFileDescriptor(); // closes our descriptor: logind ends the inhibitor
    } else if (m_held == Held::ScreenSaver && m_session.isConnected()) {
        QDBusMessage call = screenSaverCall(QStringLiteral("UnInhibit"));
        call << m_cookie;
        // Nothing to do with the answer: the cookie is spent either way.
        m_session.send(call);
    }
    m_cookie = 0;
    m_held = Held::None;
}

} // namespace orvane
