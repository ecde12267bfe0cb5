/*
 * Serves a fake Secret Service on its own named session-bus connection. The constructor registers
 * one virtual object at the root path with all its sub-paths and claims the service name. Every
 * call enters through handleMessage, which defers the reply and queues answer on this object's
 * thread. answer logs the call and then either parks it while holding is on or sends what reply
 * builds. reply dispatches on path, interface and member, using the shared sessions, items and
 * counters, and turns a missing "login" collection into UnknownObject errors.
 */
#include "fake_secret_service.h"

#include <QDBusArgument>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QMetaObject>

#include <utility>

namespace orvane::test {

namespace {

// Registered with SubPath, so every path beneath it, including the session and item paths built
// below, reaches handleMessage.
const QString kRoot = QStringLiteral("/org/freedesktop/secrets");
const QString kLogin = QStringLiteral("/org/freedesktop/secrets/collection/login");
const QString kDefaultAlias = QStringLiteral("/org/freedesktop/secrets/aliases/default");
const QString kService = QStringLiteral("org.freedesktop.Secret.Service");
const QString kCollection = QStringLiteral("org.freedesktop.Secret.Collection");
const QString kItem = QStringLiteral("org.freedesktop.Secret.Item");
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");

// Decodes a D-Bus string-to-string dictionary, as sent for search queries and item attributes,
// from the QDBusArgument the call carried.
QMap<QString, QString> stringMap(const QVariant &argument)
{
    QMap<QString, QString> out;
    const auto dbusArg = argument.value<QDBusArgument>();
    dbusArg >> out;
    return out;
}

} // namespace

// Fields go in the order of the (oayays) struct, and operator>> must read them back in that same
// order.
QDBusArgument &operator<<(QDBusArgument &out, const FakeSecret &secret)
{
    out.beginStructure();
    out << secret.session << secret.parameters << secret.value << secret.contentType;
    out.endStructure();
    return out;
}

const QDBusArgument &operator>>(const QDBusArgument &in, FakeSecret &secret)
{
    in.beginStructure();
    in >> secret.session >> secret.parameters >> secret.value >> secret.contentType;
    in.endStructure();
    return in;
}

// The connection name is repeated in the destructor, so the same named connection is the one
// dropped.
FakeSecretService::FakeSecretService()
    : m_bus(QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("orvane-fake-secrets")))
{
    // Both types are registered before any call arrives, and even when the bus is unreachable, so
    // qdbus_cast and QVariant::fromValue can marshal them.
    qDBusRegisterMetaType<FakeSecret>();
    qDBusRegisterMetaType<FakeSecrets>();
    if (!m_bus.isConnected())
        return;
    // The && skips claiming the name when object registration fails, so registered() is true only
    // when both succeed.
    m_registered = m_bus.registerVirtualObject(kRoot, this, QDBusConnection::SubPath) &&
                   m_bus.registerService(QString::fromLatin1(ServiceName));
}

// Drops the name, the object tree and then the named connection, so the next instance connects
// afresh.
FakeSecretService::~FakeSecretService()
{
    m_bus.unregisterService(QString::fromLatin1(ServiceName));
    m_bus.unregisterObject(kRoot, QDBusConnection::UnregisterTree);
    QDBusConnection::disconnectFromBus(QStringLiteral("orvane-fake-secrets"));
}

// Gives no introspection XML, and methods are dispatched by reply alone.
QString FakeSecretService::introspect(const QString &) const
{
    return {};
}

bool FakeSecretService::handleMessage(const QDBusMessage &message, const QDBusConnection &)
{
    // Answered from this object's thread, whichever thread QtDBus calls from.
    message.setDelayedReply(true);
    // The copied message keeps its delayed-reply flag, so the answer can be sent later through
    // m_bus.send.
    QMetaObject::invokeMethod(
        this, [this, message] { answer(message); }, Qt::QueuedConnection);
    // Every message is claimed, and unknown ones get an UnknownMethod error from reply.
    return true;
}

void FakeSecretService::release()
{
    // Calls that arrive from now on are answered at once, and std::exchange empties m_held so
    // heldCount returns to zero.
    m_holding = false;
    const QList<QDBusMessage> held = std::exchange(m_held, {});
    for (const QDBusMessage &message : held)
        m_bus.send(reply(message));
}

void FakeSecretService::answer(const QDBusMessage &message)
{
    // For example, interface org.freedesktop.Secret.Service with member OpenSession is logged as
    // "Service.OpenSession", even when the call is then held.
    calls.append(message.interface().section(QLatin1Char('.'), -1) + QLatin1Char('.') + message.member());
    if (m_holding) {
        m_held.append(message);
        Q_EMIT callHeld();
        return;
    }
    // The reply is built at answer time, so a held call sees the state at release, not at arrival.
    m_bus.send(reply(message));
}

QDBusMessage FakeSecretService::reply(const QDBusMessage &message)
{
    const QString path = message.path();
    const QString member = message.member();
    const QList<QVariant> args = message.arguments();
    const auto noObject = [&] {
        // gnome-keyring's own words for a path it does not serve.
        return message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.UnknownObject"),
                                        QStringLiteral("Object does not exist at path “%1”").arg(path));
    };

    // Answers any path with an empty property map, except the login path while that collection is
    // missing.
    if (message.interface() == kProperties && member == QLatin1String("GetAll")) {
        if (path == kLogin && !hasLoginCollection)
            return noObject();
        return message.createReply(QVariant::fromValue(QVariantMap()));
    }
    if (path == kRoot && message.interface() == kService) {
        if (member == QLatin1String("OpenSession")) {
            if (args.value(0).toString() != QLatin1String("plain"))
                return message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.NotSupported"),
                                                QStringLiteral("Only plain sessions here"));
            // The first session is .../session/s1, the next s2. restart clears only the set and
            // not the counter, so old paths later fail with NoSession.
            const QString session = kRoot + QStringLiteral("/session/s%1").arg(m_nextSession++);
            m_sessions.insert(session);
            // The output is (v, o): an empty string as the plain algorithm's output, then the new
            // session path.
            return message.createReply(
                {QVariant::fromValue(QDBusVariant(QString())), QVariant::fromValue(QDBusObjectPath(session))});
        }
        // libsecret makes the default collection when the alias leads
        // nowhere; a key ring whose "login" is gone fails there, with the
        // words users met.
        if (member == QLatin1String("CreateCollection")) {
            if (!hasLoginCollection)
                return message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.UnknownObject"),
                                                QStringLiteral("Object does not exist at path “%1”").arg(kLogin));
            // Returns the login path and "/" for no prompt.
            return message.createReply({QVariant::fromValue(QDBusObjectPath(kLogin)),
                                        QVariant::fromValue(QDBusObjectPath(QStringLiteral("/")))});
        }
        // Always names the login collection, even when it is missing, so the later calls on it
        // fail.
        if (member == QLatin1String("ReadAlias"))
            return message.createReply(QVariant::fromValue(QDBusObjectPath(kLogin)));
        // An item matches when every wanted attribute is equal. An empty query matches every item,
        // and an absent attribute compares as an empty string. No item is ever reported as locked.
        if (member == QLatin1String("SearchItems")) {
            const QMap<QString, QString> wanted = stringMap(args.value(0));
            QList<QDBusObjectPath> found;
            for (const Item &item : std::as_const(m_items)) {
                bool all = true;
                for (auto it = wanted.cbegin(); it != wanted.cend() && all; ++it)
                    all = item.attributes.value(it.key()) == it.value();
                if (all)
                    found.append(QDBusObjectPath(item.path));
            }
            return message.createReply({QVariant::fromValue(found), QVariant::fromValue(QList<QDBusObjectPath>())});
        }
        if (member == QLatin1String("GetSecrets")) {
            // The session is checked first. Paths matching no item are left out, and duplicate
            // paths collapse into one map key.
            const auto paths = qdbus_cast<QList<QDBusObjectPath>>(args.value(0));
            const QString session = args.value(1).value<QDBusObjectPath>().path();
            if (!m_sessions.contains(session))
                return message.createErrorReply(QStringLiteral("org.freedesktop.Secret.Error.NoSession"),
                                                QStringLiteral("The session does not exist"));
            FakeSecrets secrets;
            for (const QDBusObjectPath &p : paths)
                for (const Item &item : std::as_const(m_items))
                    if (item.path == p.path())
                        secrets.insert(
                            p, FakeSecret{QDBusObjectPath(session), {}, item.secret, QStringLiteral("text/plain")});
            return message.createReply(QVariant::fromValue(secrets));
        }
        // Echoes the requested paths back as unlocked, with no prompt.
        if (member == QLatin1String("Unlock"))
            return message.createReply({args.value(0), QVariant::fromValue(QDBusObjectPath(QStringLiteral("/")))});
    }
    // The default alias names the "login" collection.
    if ((path == kLogin || path == kDefaultAlias) && message.interface() == kCollection &&
        member == QLatin1String("CreateItem")) {
        if (!hasLoginCollection)
            return noObject();
        const auto properties = qdbus_cast<QVariantMap>(args.value(0));
        const auto secret = qdbus_cast<FakeSecret>(args.value(1));
        // The secret's session must have been opened since the last restart.
        if (!m_sessions.contains(secret.session.path()))
            return message.createErrorReply(QStringLiteral("org.freedesktop.Secret.Error.NoSession"),
                                            QStringLiteral("The session wrapping the secret does not exist"));
        const QVariant attributeValue = properties.value(QStringLiteral("org.freedesktop.Secret.Item.Attributes"));
        // Absent attributes become an empty map, and the removeIf below then replaces every item
        // whose attributes are also empty.
        const QMap<QString, QString> attributes =
            attributeValue.canConvert<QDBusArgument>() ? stringMap(attributeValue) : QMap<QString, QString>();
        // Replaces an item with the same attributes, as "replace" asks.
        m_items.removeIf([&](const Item &item) { return item.attributes == attributes; });
        // For example .../collection/login/i1. The counter keeps rising, so a replacing item gets
        // a new path.
        const QString itemPath = kLogin + QStringLiteral("/i%1").arg(m_nextItem++);
        m_items.append(Item{itemPath, attributes, secret.value});
        return message.createReply({QVariant::fromValue(QDBusObjectPath(itemPath)),
                                    QVariant::fromValue(QDBusObjectPath(QStringLiteral("/")))});
    }
    if (path.startsWith(kLogin + QLatin1Char('/')) && message.interface() == kItem &&
        member == QLatin1String("Delete")) {
        // Deleting a path that holds no item still succeeds, with "/" for no prompt.
        m_items.removeIf([&](const Item &item) { return item.path == path; });
        return message.createReply(QVariant::fromValue(QDBusObjectPath(QStringLiteral("/"))));
    }
    // Any other call on the login tree or the alias fails as UnknownObject while the collection is
    // missing. Otherwise it fails as UnknownMethod, naming the interface, member and path.
    if ((path.startsWith(kLogin) || path == kDefaultAlias) && !hasLoginCollection)
        return noObject();
    return message.createErrorReply(
        QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod"),
        QStringLiteral("The fake has no %1.%2 at %3").arg(message.interface(), member, path));
}

} // namespace orvane::test
