#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVirtualObject>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

namespace orvane::test {

// A secret on the wire: (oayays).
struct FakeSecret {
    QDBusObjectPath session;
    QByteArray parameters;
    QByteArray value;
    QString contentType;
};
using FakeSecrets = QMap<QDBusObjectPath, FakeSecret>;

// A Secret Service on the session bus that does just what libsecret (behind
// QtKeychain) asks of it, and fails in the ways real key rings do: a default
// alias that points at a "login" collection that does not exist, calls that
// get no answer until released, and a restart that forgets every session.
// Items are kept in memory with their attributes; secrets travel in the
// "plain" algorithm only, as the service may choose.
class FakeSecretService : public QDBusVirtualObject {
    Q_OBJECT
public:
    static constexpr const char *ServiceName = "org.freedesktop.secrets";

    // Takes the service's name on the session bus; check registered().
    FakeSecretService();
    ~FakeSecretService() override;
    bool registered() const { return m_registered; }

    // Whether the "login" collection exists (the default alias always names it).
    bool hasLoginCollection = false;
    // Holds every call unanswered until release(); holding stops there.
    void hold() { m_holding = true; }
    void release();
    int heldCount() const { return int(m_held.size()); }
    // As a restarted daemon: the sessions opened so far are gone.
    void restart() { m_sessions.clear(); }
    // The methods called, in order ("Interface.Method").
    QStringList calls;

    QString introspect(const QString &path) const override;
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override;

Q_SIGNALS:
    // A call arrived and is being held.
    void callHeld();

private:
    void answer(const QDBusMessage &message);
    QDBusMessage reply(const QDBusMessage &message);

    QDBusConnection m_bus;
    bool m_registered = false;
    bool m_holding = false;
    QList<QDBusMessage> m_held;
    QSet<QString> m_sessions;
    int m_nextSession = 1;
    int m_nextItem = 1;
    struct Item {
        QString path;
        QMap<QString, QString> attributes;
        QByteArray secret;
    };
    QList<Item> m_items;
};

} // namespace orvane::test

Q_DECLARE_METATYPE(orvane::test::FakeSecret)
