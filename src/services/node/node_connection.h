#pragma once

// The one connection to a node that everything signed in shares: the node
// client of the screens, the storage peer and the command-line companion.
// Challenge sign-in (and its refusal to sign anything shaped like a signed
// record), the token, the single sign-in-and-repeat after a refused token,
// the headers, and the rule that turns a failed answer into a message live
// here and nowhere else.

#include "http_client.h"
#include "services/account/orvane_identity.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <memory>
#include <optional>
#include <stdexcept>

namespace orvane {

// A node answered, but not with success. The message is the short text
// screens show, "{what} failed ({status}): {detail}" or, when the node said
// nothing a person can read, "{what} failed ({status} {reason})"; a few
// operations have their own texts (talk's 402). The whole body is kept for
// the debug log, never for the screen.
class NodeError : public std::runtime_error {
public:
    NodeError(int status, const QString &message, QByteArray body = {})
        : std::runtime_error(message.toStdString()), m_status(status), m_body(std::move(body))
    {
    }
    int status() const { return m_status; }
    QString message() const { return QString::fromUtf8(what()); }
    const QByteArray &body() const { return m_body; }

private:
    int m_status;
    QByteArray m_body;
};

// The most of a node's own words that a message carries: one screen line.
constexpr int kMaxNodeDetailChars = 160;

// What a failed answer says for people: the `error` (or `detail`) text of a
// JSON body, else a short plain-text body; empty when the body is a page of
// markup, JSON without such a text, not UTF-8, or nothing. Cut to one line
// of kMaxNodeDetailChars.
QString nodeErrorDetail(const HttpResponse &response);
// The standard reason phrase of an HTTP status ("Bad Gateway"); empty for
// statuses without one.
QString httpReason(int status);
// The failure of the operation labelled `what`, by the rule above.
NodeError nodeFailure(const QString &what, const HttpResponse &response);

class NodeConnection {
public:
    // `base` is the node's URL without a trailing "/"; paths are appended as
    // they stand. Copies share the token.
    NodeConnection(QString base, OrvaneIdentity identity);

    const QString &base() const;
    const OrvaneIdentity &identity() const;
    // The token of the last successful sign-in; nothing before the first.
    std::optional<QString> token() const;
    bool signedIn() const;
    void dropToken() const;

    // Content-Type always (application/json unless given); the token header
    // only for `auth` requests while a token is held.
    HttpHeaders headers(bool auth, const QByteArray &contentType = "application/json") const;

    // Challenge sign-in within one deadline for both steps: true when the
    // node issued a token. A refusal at either step gives false and leaves
    // the held token as it was. A challenge that has the form of a signed
    // record is never signed (FormatError): a node could replay such a
    // signature as a grant or an account record of the user's.
    QCoro::Task<bool> signIn(HttpCancelPtr cancel = {}) const;

    // One request to base + path. With `auth` and `retry`, a 401 leads to
    // one sign-in and one repeat with the new token, whose answer is final.
    // Any status is returned; transport failures, the deadline and the size
    // limit throw NetworkError.
    QCoro::Task<HttpResponse> post(QString path, QByteArray body, bool auth, bool retry, HttpLimits limits,
                                   HttpCancelPtr cancel = {},
                                   QByteArray contentType = QByteArrayLiteral("application/json")) const;
    QCoro::Task<HttpResponse> get(QString path, bool auth, bool retry, HttpLimits limits,
                                  HttpCancelPtr cancel = {}) const;

    // Every signed form this identity produces elsewhere (account records,
    // grants) is a JSON object text.
    static bool looksLikeSignedRecord(const QString &challenge);

    struct State;

private:
    std::shared_ptr<State> m_d;
};

} // namespace orvane
