/*
 * Reads the FileChooser interface's version through org.freedesktop.DBus.Properties.Get and turns
 * the reply into a yes or no for ask's caller. A disconnected bus answers false by a queued call,
 * so the answer never runs inside ask itself; otherwise a watcher waits for the reply and a
 * handler bound to context decides.
 */
#include "platform/desktop/dbus_file_portal.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QDebug>
#include <QPointer>

namespace orvane {

void DBusFilePortal::ask(const QDBusConnection &bus, std::chrono::milliseconds deadline, QObject *context,
                         std::function<void(bool)> answer)
{
    if (!bus.isConnected()) {
        QMetaObject::invokeMethod(
            context, [answer = std::move(answer)] { answer(false); }, Qt::QueuedConnection);
        return;
    }
    QDBusMessage get =
        QDBusMessage::createMethodCall(QString::fromLatin1(Service), QString::fromLatin1(Path),
                                       QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get << QString::fromLatin1(Interface) << QStringLiteral("version");
    // The call's own timeout is the deadline: D-Bus answers with an error
    // when it passes, so the watcher always finishes.
    const QDBusPendingCall pending = bus.asyncCall(get, static_cast<int>(deadline.count()));
    // Context is both the watcher's parent and the handler's receiver, so if context is destroyed
    // first the handler never runs.
    auto *watcher = new QDBusPendingCallWatcher(pending, context);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, context,
                     [answer = std::move(answer)](QDBusPendingCallWatcher *call) {
                         call->deleteLater();
                         const QDBusPendingReply<QDBusVariant> reply = *call;
                         if (reply.isError()) {
                             qDebug().noquote() << "No desktop portal for file dialogs:" << reply.error().message();
                             answer(false);
                             return;
                         }
                         bool ok = false;
                         const uint version = reply.value().variant().toUInt(&ok);
                         // A value that is not a number, or is 0, counts as no portal.
                         answer(ok && version > 0);
                     });
}

} // namespace orvane
