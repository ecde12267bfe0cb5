/*
 * Routes each request of the loopback test server through a path table: held paths get a reply
 * that is never sent, registered handlers answer next, and anything else gets a 404. The
 * constructor seeds a sign-in that accepts any signature, plus a health answer; a later answer or
 * answerWith call on the same path replaces them.
 */
#include "fake_node.h"

namespace orvane::fake {

FakeNode::FakeNode(quint16 preferredPort, QObject *parent)
    : QObject(parent), m_server([this](const HttpRequest &request) { return serve(request); }, this, preferredPort)
{
    // The sign-in as the client does it: a challenge to sign, then a token
    // for the signature. Any signature is taken.
    answerWith(QStringLiteral("/auth/challenge"), [this](const HttpRequest &) {
        // The counter makes each challenge differ from the last one.
        return HttpReply::json(200,
                               R"({"challenge":"fake-node-challenge-)" + QByteArray::number(++m_challenges) + R"("})");
    });
    answer(QStringLiteral("/auth/login"), R"({"token":")" + kToken + R"("})");
    answer(QStringLiteral("/health"), R"({"status":"ok"})");
}

void FakeNode::answer(const QString &path, QByteArray json, int status)
{
    answerWith(path, [json = std::move(json), status](const HttpRequest &) { return HttpReply::json(status, json); });
}

void FakeNode::answerWith(const QString &path, Handler handler)
{
    // Registering an answer lifts a hold for later requests only; requests already held stay
    // unanswered.
    m_held.remove(path);
    m_handlers.insert(path, std::move(handler));
}

void FakeNode::hold(const QString &path)
{
    m_held.insert(path);
}

HttpReply FakeNode::serve(const HttpRequest &request)
{
    // A hold wins over any handler registered for the same path.
    if (m_held.contains(request.path)) {
        HttpReply held;
        held.neverAnswer = true;
        return held;
    }
    if (const auto it = m_handlers.constFind(request.path); it != m_handlers.constEnd())
        return (*it)(request);
    return HttpReply::json(404, R"({"error":"not found"})");
}

} // namespace orvane::fake
