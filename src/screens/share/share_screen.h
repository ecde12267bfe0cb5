#pragma once

#include "platform/platform.h"
#include "screens/gadget_list.h"
#include "screens/router.h"
#include "services/node/orvane_node.h"

#include <QCoro/QCoroTask>
#include <QDate>
#include <QDateTime>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace orvane {

// One person who has access, as the list shows them.
struct GrantRow {
    Q_GADGET
    // Their public key, whole.
    Q_PROPERTY(QString subject MEMBER subject)
    // The key's start and what they may do.
    Q_PROPERTY(QString label MEMBER label)
    Q_PROPERTY(QString capability MEMBER capability)
    Q_PROPERTY(bool autoAccept MEMBER autoAccept)
    // Only a grant that names a well-formed key can be signed again.
    Q_PROPERTY(bool canResend MEMBER canResend)

public:
    QString subject;
    QString label;
    QString capability;
    bool autoAccept = false;
    bool canResend = false;
};

// One entry of the node's list of who has access to a being, read with every
// member's type checked: a member of another type reads as empty (texts) or
// false (auto-accept).
struct ListedGrant {
    QString subject;
    QString capability;
    bool autoAccept = false;

    static ListedGrant from(const GrantEntry &entry);
    // The listed grant can be signed again: its subject is a whole key in the
    // form this client writes (64 lower-case hex digits) and its capability a
    // plain word (or missing, which means "push").
    bool resendable() const;
    // The capability a fresh grant for this entry carries.
    QString resendCapability() const;
};

// The owner's page for sharing one being with another key: it signs an
// access grant on this device and hands it to the node, and lists who has
// access now with a way to sign each grant again for the chosen period.
//
// Every wait is followed by a check that the screen still exists; outcomes
// are told through the router's toasts, which outlive the screen.
class ShareScreen : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(ShareController)
    QML_UNCREATABLE("made by the session screen")

    Q_PROPERTY(QString beingId READ beingId CONSTANT)
    Q_PROPERTY(QString title READ title CONSTANT)
    // The key field as typed or pasted; cleared after a successful share.
    Q_PROPERTY(QString keyText READ keyText WRITE setKeyText NOTIFY keyTextChanged)
    Q_PROPERTY(int ttlDays READ ttlDays WRITE setTtlDays NOTIFY ttlDaysChanged)
    // "until {Mon} {d}, {yyyy}": the calendar day ttlDays after today.
    Q_PROPERTY(QString untilLabel READ untilLabel NOTIFY ttlDaysChanged)
    // The same day alone: "{Mon} {d}, {yyyy}".
    Q_PROPERTY(QString untilDate READ untilDate NOTIFY ttlDaysChanged)
    // The picker's dates, as midnight UTC of the calendar day.
    Q_PROPERTY(QDateTime endDate READ endDate NOTIFY ttlDaysChanged)
    Q_PROPERTY(QDateTime minimumDate READ minimumDate NOTIFY ttlDaysChanged)
    Q_PROPERTY(QDateTime maximumDate READ maximumDate NOTIFY ttlDaysChanged)
    Q_PROPERTY(bool autoAccept READ autoAccept WRITE setAutoAccept NOTIFY autoAcceptChanged)
    Q_PROPERTY(bool sharing READ sharing NOTIFY sharingChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
    // One row per listed grant, in the node's order.
    Q_PROPERTY(orvane::GadgetListModel *grants READ grantsModel CONSTANT)
    // The question asked before a re-send; empty when none is pending.
    Q_PROPERTY(QString resendPrompt READ resendPrompt NOTIFY resendPromptChanged)

public:
    static constexpr int kDefaultDays = 365;
    // The picker offers tomorrow up to this many years ahead.
    static constexpr int kMaxYears = 10;

    // The key as the user meant it: every white space character removed
    // (pasted keys arrive broken over lines), lower case.
    static QString normalizeKey(const QString &typed);
    // Why a normalised key cannot be shared with, or empty when it can.
    static QString keyProblem(const QString &key, const QString &ownKey);
    // "until Mar 5, 2027".
    static QString untilText(const QDate &date);
    // "Mar 5, 2027".
    static QString dateText(const QDate &date);

    ShareScreen(Platform platform, OrvaneNode node, QString beingId, Router *router, QObject *parent = nullptr);

    QString beingId() const { return m_beingId; }
    QString title() const { return tr("Share %1").arg(m_beingId); }
    QString keyText() const { return m_keyText; }
    void setKeyText(const QString &text);
    int ttlDays() const { return m_ttlDays; }
    // Clamped to what the picker offers (1 day up to the last day).
    void setTtlDays(int days);
    QDate endDay() const { return today().addDays(m_ttlDays); }
    QString untilLabel() const { return untilText(endDay()); }
    QString untilDate() const { return dateText(endDay()); }
    QDateTime endDate() const;
    QDateTime minimumDate() const;
    QDateTime maximumDate() const;
    bool autoAccept() const { return m_autoAccept; }
    void setAutoAccept(bool on);
    bool sharing() const { return m_sharing; }
    bool loading() const { return m_loading; }
    const QList<ListedGrant> &listedGrants() const { return m_grants; }
    const QList<GrantRow> &grantRows() const { return m_grantRows.items(); }
    GadgetListModel *grantsModel() { return &m_grantRows; }
    QString resendPrompt() const;

    // The calendar day the picker returned (midnight UTC): new grants last
    // until then.
    Q_INVOKABLE void pickDate(const QDateTime &day);
    // Fills the key field from the clipboard.
    Q_INVOKABLE void paste();
    // Puts a listed grant's full key on the clipboard.
    Q_INVOKABLE void copyKey(int index);
    // Checks the key field, then signs and sends a push grant for it.
    Q_INVOKABLE void share();
    // Asks before signing a listed grant again (see resendPrompt); the
    // answer is confirmResend or cancelResend.
    Q_INVOKABLE void requestResend(int index);
    Q_INVOKABLE void confirmResend();
    Q_INVOKABLE void cancelResend();
    Q_INVOKABLE void reload();
    Q_INVOKABLE void back();

    // The local calendar day the screen counts from (tests fix it).
    QDate today() const { return m_today.value_or(QDate::currentDate()); }
    void _setToday(QDate day);

Q_SIGNALS:
    void keyTextChanged();
    void ttlDaysChanged();
    void autoAcceptChanged();
    void sharingChanged();
    void loadingChanged();
    void grantsChanged();
    void resendPromptChanged();
    // A share or re-send ended (tests wait on these).
    void shareFinished(bool ok);
    void loadFinished();

private:
    QCoro::Task<> _load();
    QCoro::Task<> _share(QString subject, bool autoAccept, int days);
    QCoro::Task<> _resend(ListedGrant grant, int days);
    void setSharing(bool on);
    void setLoading(bool on);
    void setGrants(const QList<GrantEntry> &list);
    int lastDay() const;

    Platform m_platform;
    OrvaneNode m_node;
    QString m_beingId;
    Router *m_router;
    QString m_keyText;
    int m_ttlDays = kDefaultDays;
    bool m_autoAccept = false;
    bool m_sharing = false;
    bool m_loading = true;
    QList<ListedGrant> m_grants;
    GadgetList<GrantRow> m_grantRows{this};
    std::optional<ListedGrant> m_pendingResend;
    std::optional<QDate> m_today;
    // Only the newest load may change the list.
    int m_loadGeneration = 0;
};

} // namespace orvane
