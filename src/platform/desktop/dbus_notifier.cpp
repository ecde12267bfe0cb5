#include "dbus_notifier.h"

#include <QCoro/QCoroDBusPendingReply>
#include <QCoro/QCoroSignal>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QPointer>
#include <QVariantMap>

namespace orvane {

namespace {

const QString busService = QStringLiteral("org.freedesktop.DBus");
const QString busPath = QStringLiteral("/org/freedesktop/DBus");
const QString notificationsInterface = QStringLiteral("org.freedesktop.Notifications");

QDBusMessage daemonCall(const QString &method)
{
    return QDBusMessage::createMethodCall(busService, busPath, busService, method);
}

QDBusMessage serviceCall(const QString &method)
{
    return QDBusMessage::createMethodCall(QString::fromLatin1(DBusNotifier::Service),
                                          QString::fromLatin1(DBusNotifier::ObjectPath), notificationsInterface,
                                          method);
}

QString capped(QString text)
{
    if (text.size() > DBusNotifier::MaxTextLength) {
        text.truncate(DBusNotifier::MaxTextLength - 1);
        // Never leave half a surrogate pair behind.
        if (!text.isEmpty() && text.back().isHighSurrogate())
            text.chop(1);
        text += QChar(0x2026);
    }
    return text;
}

} // namespace

DBusNotifier::DBusNotifier(QDBusConnection bus, std::chrono::milliseconds deadline, QObject *parent)
    : QObject(parent), m_bus(std::move(bus)), m_deadline(deadline)
{
    if (!m_bus.isConnected())
        return; // no session bus: nothing will ever be shown
    m_state = State::Looking;
    const QString service = QString::fromLatin1(Service);
    const QString path = QString::fromLatin1(ObjectPath);
    // Signals only from the service's current owner: another program on the
    // bus cannot press our "Stop" by sending the same signal.
    m_bus.connect(service, path, notificationsInterface, QStringLiteral("ActionInvoked"), this,
                  SLOT(onActionInvoked(uint, QString)));
    m_bus.connect(service, path, notificationsInterface, QStringLiteral("NotificationClosed"), this,
                  SLOT(onNotificationClosed(uint, uint)));
    // A notification service may come and go with the desktop session (the
    // peer can start before anyone logs in); follow it instead of deciding
    // once.
    auto *watcher = new QDBusServiceWatcher(service, m_bus, QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(watcher, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString &, const QString &, const QString &newOwner) {
                if (m_state == State::Looking)
                    return; // the probe's answer is newer than this change
                setPresent(!newOwner.isEmpty());
            });
    probe();
}

DBusNotifier::~DBusNotifier() = default;

QCoro::Task<> DBusNotifier::probe()
{
    QPointer self = this;
    const QDBusConnection bus = m_bus;
    const int timeout = int(m_deadline.count());
    QDBusMessage ownedCall = daemonCall(QStringLiteral("NameHasOwner"));
    ownedCall << QString::fromLatin1(Service);
    QDBusPendingReply<bool> owned = bus.asyncCall(ownedCall, timeout);
    co_await owned;
    if (!self)
        co_return;
    QDBusPendingReply<QStringList> startable =
        bus.asyncCall(daemonCall(QStringLiteral("ListActivatableNames")), timeout);
    co_await startable;
    if (!self)
        co_return;
    m_activatable = startable.isValid() && startable.value().contains(QString::fromLatin1(Service));
    const bool present = (owned.isValid() && owned.value()) || m_activatable;
    if (present) {
        // Whether the body is read as markup decides whether our text needs
        // escaping; a service that does not say gets plain text.
        QDBusPendingReply<QStringList> capabilities =
            bus.asyncCall(serviceCall(QStringLiteral("GetCapabilities")), timeout);
        co_await capabilities;
        if (!self)
            co_return;
        m_markup = capabilities.isValid() && capabilities.value().contains(QStringLiteral("body-markup"));
    }
    setPresent(present);
    Q_EMIT probed();
}

QCoro::Task<bool> DBusNotifier::isAvailable()
{
    if (m_state == State::Looking) {
        QPointer self = this;
        // The probe ends by itself within its three calls' deadlines; this
        // bound only guards against a probe that never started.
        auto looked = qCoro(this, &DBusNotifier::probed, m_deadline * 4);
        co_await looked;
        if (!self)
            co_return false;
    }
    co_return m_state == State::Present;
}

void DBusNotifier::setPresent(bool present)
{
    // A service that is started on demand counts as there even while it is
    // not running; a new owner knows nothing of the old one's notification.
    m_id = 0;
    m_state = (present || m_activatable) ? State::Present : State::Absent;
    pump();
}

void DBusNotifier::show(QString title, QString text)
{
    if (m_state == State::NoBus)
        return;
    m_wish = Wish{false, capped(std::move(title)), capped(std::move(text))};
    pump();
}

void DBusNotifier::close()
{
    if (m_state == State::NoBus)
        return;
    m_wish = Wish{true, {}, {}};
    pump();
}

void DBusNotifier::onAction(std::function<void(QString)> handler)
{
    m_actionHandler = std::move(handler);
}

void DBusNotifier::pump()
{
    if (m_inFlight)
        return;
    if (m_wish && m_wish->close && m_id == 0)
        m_wish.reset(); // nothing of ours is shown
    if (!m_wish || m_state != State::Present) {
        Q_EMIT idle();
        return;
    }
    const Wish wish = *m_wish;
    m_wish.reset();
    send(wish);
}

void DBusNotifier::send(const Wish &wish)
{
    QDBusMessage call;
    if (wish.close) {
        call = serviceCall(QStringLiteral("CloseNotification"));
        call << m_id;
        // Whatever the service answers, that notification is no longer ours
        // to update.
        m_id = 0;
    } else {
        call = serviceCall(QStringLiteral("Notify"));
        const QVariantMap hints{
            {QStringLiteral("urgency"), QVariant::fromValue(uchar(0))}, // low: a status, not an alert
            {QStringLiteral("desktop-entry"), QStringLiteral(ORVANE_APP_ID)},
        };
        const QStringList actions{QString::fromLatin1(StopAction), QStringLiteral("Stop")};
        const QString body = m_markup ? wish.text.toHtmlEscaped() : wish.text;
        call << QString::fromLatin1(AppName) << m_id << QString() << wish.title << body << actions << hints
             << qint32(-1);
    }
    m_inFlight = true;
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call, int(m_deadline.count())), this);
    const bool notify = !wish.close;
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, notify](QDBusPendingCallWatcher *done) { finished(done, notify); });
}

void DBusNotifier::finished(QDBusPendingCallWatcher *call, bool notify)
{
    call->deleteLater();
    m_inFlight = false;
    if (notify) {
        const QDBusPendingReply<uint> reply = *call;
        if (reply.isValid() && reply.value() != 0)
            m_id = reply.value();
        // A call that failed (no answer within the deadline, an error) keeps
        // the id: the next update still names the notification it replaces.
    }
    pump();
}

void DBusNotifier::onActionInvoked(uint id, const QString &key)
{
    if (id == 0 || id != m_id || !m_actionHandler)
        return;
    // The handler may drop the last reference to this notifier.
    const auto handler = m_actionHandler;
    handler(key);
}

void DBusNotifier::onNotificationClosed(uint id, uint reason)
{
    Q_UNUSED(reason);
    if (id != 0 && id == m_id)
        m_id = 0; // dismissed or expired: the next show() starts a new one
}

} // namespace orvane
