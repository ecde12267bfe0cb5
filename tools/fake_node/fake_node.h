#pragma once

// A node that answers from a table: each path gets a fixed JSON answer (or
// one made from the request), the challenge sign-in always succeeds, and a
// path can be held, so its request gets no answer while the node lives
// (what a screen shows while it waits). It runs on the caller's event loop
// over the scriptable loopback server; nothing it answers is checked, so it
// is for driving the client, never for testing a node's rules.

#include "http_test_server.h"

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>

namespace orvane::fake {

using test::HttpReply;
using test::HttpRequest;

class FakeNode : public QObject {
    Q_OBJECT
public:
    using Handler = test::HttpTestServer::Handler;

    static inline const QByteArray kToken = "fake-node-token";

    // Listens on `preferredPort` of 127.0.0.1 when it is free (so what a
    // screen shows of the address stays the same from run to run), else on
    // any port.
    explicit FakeNode(quint16 preferredPort = 0, QObject *parent = nullptr);

    // "http://127.0.0.1:PORT", without a trailing "/".
    QString base() const { return m_server.base(); }
    quint16 port() const { return m_server.port(); }

    // `path` (without the query, any method) answers `status` with `json`.
    void answer(const QString &path, QByteArray json, int status = 200);
    // `path` answers what `handler` makes of the request.
    void answerWith(const QString &path, Handler handler);
    // Requests to `path` are taken and never answered.
    void hold(const QString &path);

    const QList<HttpRequest> &requests() const { return m_server.requests(); }

private:
    HttpReply serve(const HttpRequest &request);

    test::HttpTestServer m_server;
    QHash<QString, Handler> m_handlers;
    QSet<QString> m_held;
    int m_challenges = 0;
};

} // namespace orvane::fake
