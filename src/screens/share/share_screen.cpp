/*
 * Runs the owner's page for sharing one being. The constructor loads the grant list from the node;
 * _load keeps only the newest answer by generation, and setGrants caps it, turns entries into
 * ListedGrant and fills the rows model. share and confirmResend validate, then start _share or
 * _resend, which hold sharing for their length so a second send is refused. Both toast the outcome
 * through the router and reload the list on success. The chosen period lives in ttlDays, counted
 * from today(), and every date property is derived from it.
 */
#include "share_screen.h"

#include "services/errors.h"

#include <QLocale>
#include <QPointer>
#include <QTimeZone>

namespace orvane {

namespace {

constexpr int kKeyDigits = 64;
// More rows than anyone shares a being with; a node that lists more is not
// shown the rest.
constexpr qsizetype kMaxListed = 500;
// Longest capability that resendable accepts.
constexpr qsizetype kMaxCapabilityChars = 32;

const char *const kAccessShared = QT_TRANSLATE_NOOP("orvane::ShareScreen", "Access shared");
const char *const kAccessResent = QT_TRANSLATE_NOOP("orvane::ShareScreen", "Access re-sent");

// Accepts only 0-9 and a-f; upper case fails, and empty text passes.
bool isLowerHex(const QString &text)
{
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (!((u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'f')))
            return false;
    }
    return true;
}

QDateTime utcMidnight(const QDate &day)
{
    // Midnight UTC of the day, the form the picker works in.
    return QDateTime(day, QTime(0, 0), QTimeZone::utc());
}

} // namespace

// ---- the listed grants -------------------------------------------------------

ListedGrant ListedGrant::from(const GrantEntry &entry)
{
    return ListedGrant{entry.subject, entry.capability, entry.autoAccept};
}

bool ListedGrant::resendable() const
{
    // The subject must be exactly 64 lower-case hex digits; a key with an upper-case letter is not
    // re-sendable.
    if (subject.size() != kKeyDigits || !isLowerHex(subject))
        return false;
    // A fresh signature covers the capability as listed: only a plain word
    // is worth signing.
    if (capability.size() > kMaxCapabilityChars)
        return false;
    // Only a-z, underscore and hyphen are allowed; an empty capability passes, and
    // resendCapability turns it into push.
    for (const QChar c : capability)
        if (!((c >= u'a' && c <= u'z') || c == u'_' || c == u'-'))
            return false;
    return true;
}

QString ListedGrant::resendCapability() const
{
    return capability.isEmpty() ? QStringLiteral("push") : capability;
}

// ---- the key and the dates ------------------------------------------------------

QString ShareScreen::normalizeKey(const QString &typed)
{
    QString out;
    out.reserve(typed.size());
    // e.g. 'AB cd' followed by a line break and '12' becomes 'abcd12'.
    for (const QChar c : typed)
        if (!c.isSpace())
            out.append(c.toLower());
    return out;
}

QString ShareScreen::keyProblem(const QString &key, const QString &ownKey)
{
    if (key.isEmpty())
        return tr("Paste the other person’s full ORVANE key");
    // Characters are checked before length, so 'abc' gets the length message ('this one has 3')
    // but 'abz' names the 'z'.
    for (const QChar c : key)
        if (!isLowerHex(QString(c)))
            return tr("An ORVANE key has only the digits 0–9 and the letters a–f: “%1” is not one of them").arg(c);
    if (key.size() != kKeyDigits)
        return tr("Paste the other person’s full ORVANE key: it has 64 digits, this one has %1").arg(key.size());
    if (key == ownKey)
        return tr("That is your own key — paste the key of the person you share with");
    return {};
}

QString ShareScreen::untilText(const QDate &date)
{
    return tr("until %1", "the last day of a grant").arg(dateText(date));
}

QString ShareScreen::dateText(const QDate &date)
{
    // English month names whatever the system's language: the app speaks English.
    return QLocale::c().toString(date, QStringLiteral("MMM d, yyyy"));
}

// ---- the screen -------------------------------------------------------------------

ShareScreen::ShareScreen(Platform platform, OrvaneNode node, QString beingId, Router *router, QObject *parent)
    : QObject(parent), m_platform(std::move(platform)), m_node(std::move(node)), m_beingId(std::move(beingId)),
      m_router(router)
{
    // Who has access loads as the screen opens.
    reload();
}

void ShareScreen::setKeyText(const QString &text)
{
    if (text == m_keyText)
        return;
    m_keyText = text;
    Q_EMIT keyTextChanged();
}

int ShareScreen::lastDay() const
{
    // Days from today to the same date kMaxYears ahead: 3652 or 3653, depending on how many leap
    // days fall inside.
    return int(today().daysTo(today().addYears(kMaxYears)));
}

void ShareScreen::setTtlDays(int days)
{
    // e.g. 0 becomes 1 and 9999 becomes lastDay(); an unchanged value emits nothing and keeps any
    // pending re-send.
    days = std::clamp(days, 1, lastDay());
    if (days == m_ttlDays)
        return;
    m_ttlDays = days;
    Q_EMIT ttlDaysChanged();
    // An open question names the old date: it no longer holds.
    cancelResend();
}

QDateTime ShareScreen::endDate() const
{
    return utcMidnight(endDay());
}

QDateTime ShareScreen::minimumDate() const
{
    // Tomorrow is the earliest day, matching the clamp's lower bound of one day.
    return utcMidnight(today().addDays(1));
}

QDateTime ShareScreen::maximumDate() const
{
    return utcMidnight(today().addDays(lastDay()));
}

void ShareScreen::_setToday(QDate day)
{
    m_today = day;
    // ttlDaysChanged refreshes every date property, since all are counted from today().
    Q_EMIT ttlDaysChanged();
}

void ShareScreen::pickDate(const QDateTime &day)
{
    // The picker speaks in calendar days at midnight UTC; reading the date
    // in UTC gives back the day that was tapped wherever the user lives.
    if (!day.isValid())
        return;
    // e.g. tomorrow's midnight UTC gives 1; a day before today gives a negative count, which the
    // clamp raises to 1.
    setTtlDays(int(today().daysTo(day.toUTC().date())));
}

void ShareScreen::setAutoAccept(bool on)
{
    if (on == m_autoAccept)
        return;
    m_autoAccept = on;
    Q_EMIT autoAcceptChanged();
}

void ShareScreen::setSharing(bool on)
{
    if (on == m_sharing)
        return;
    m_sharing = on;
    Q_EMIT sharingChanged();
}

void ShareScreen::setLoading(bool on)
{
    if (on == m_loading)
        return;
    m_loading = on;
    Q_EMIT loadingChanged();
}

void ShareScreen::setGrants(const QList<GrantEntry> &list)
{
    QList<ListedGrant> grants;
    for (const GrantEntry &entry : list) {
        // Entries past kMaxListed are dropped, so rows and grants keep the same indexes.
        if (grants.size() >= kMaxListed)
            break;
        grants.append(ListedGrant::from(entry));
    }
    m_grants = std::move(grants);
    QList<GrantRow> rows;
    rows.reserve(m_grants.size());
    for (const ListedGrant &grant : std::as_const(m_grants))
        rows.append(GrantRow{grant.subject, grant.subject.left(16) + QStringLiteral("…  · ") + grant.capability,
                             grant.capability, grant.autoAccept, grant.resendable()});
    m_grantRows.reset(std::move(rows));
    Q_EMIT grantsChanged();
}

QString ShareScreen::resendPrompt() const
{
    // Empty text tells the UI that no question is pending.
    if (!m_pendingResend)
        return {};
    return tr("Sign a new grant for %1… that lasts %2? The node does not say when the current one "
              "ends, so this sets its end to the date chosen above.")
        .arg(m_pendingResend->subject.left(16), untilLabel());
}

void ShareScreen::paste()
{
    if (m_platform.clipboard)
        setKeyText(m_platform.clipboard->text());
}

void ShareScreen::copyKey(int index)
{
    // An index outside the list or a missing clipboard does nothing.
    if (index < 0 || index >= m_grants.size() || !m_platform.clipboard)
        return;
    m_platform.clipboard->setText(m_grants[index].subject);
    m_router->toast(tr("Key copied"));
}

void ShareScreen::reload()
{
    _load();
}

QCoro::Task<> ShareScreen::_load()
{
    QPointer self = this;
    // Each load takes a new generation; an answer from an older one is dropped, so a slow early
    // reply cannot overwrite a later list.
    const int generation = ++m_loadGeneration;
    BeingInfo info;
    QString failure;
    try {
        auto request = m_node.beingInfo(m_beingId);
        info = co_await request;
    } catch (const std::exception &e) {
        // The error is only noted here; it is reported after the screen check.
        failure = errorText(e);
    }
    if (!self || generation != m_loadGeneration)
        co_return;
    // Loading ends on failure too.
    setLoading(false);
    if (!failure.isEmpty()) {
        // The list keeps what it showed.
        m_router->toast(failure, true);
    } else {
        setGrants(info.grants);
    }
    Q_EMIT loadFinished();
}

void ShareScreen::share()
{
    // A share already running blocks another.
    if (m_sharing)
        return;
    const QString subject = normalizeKey(m_keyText);
    // The key is normalised before checking, so what is checked is what is sent.
    const QString problem = keyProblem(subject, m_node.identity().pubHex());
    if (!problem.isEmpty()) {
        m_router->toast(problem, true);
        return;
    }
    _share(subject, m_autoAccept, m_ttlDays);
}

QCoro::Task<> ShareScreen::_share(QString subject, bool autoAccept, int days)
{
    QPointer self = this;
    // The window's router outlives this screen: the outcome is told even if
    // the user has left meanwhile.
    Router *router = m_router;
    // Copies are taken before the wait, so the request does not rely on this screen staying alive.
    OrvaneNode node = m_node;
    setSharing(true);
    QString failure;
    try {
        auto request = node.grantAccess(m_beingId, subject, autoAccept, QStringLiteral("push"), days);
        co_await std::move(request);
    } catch (const std::exception &e) {
        failure = errorText(e);
    }
    if (!failure.isEmpty()) {
        // The failure is toasted even if the screen is gone; screen state changes only while it
        // exists.
        router->toast(failure, true);
        if (self) {
            setSharing(false);
            Q_EMIT shareFinished(false);
        }
        co_return;
    }
    // Success is toasted before the screen check for the same reason.
    router->toast(tr(kAccessShared));
    if (!self)
        co_return;
    setKeyText(QString());
    setSharing(false);
    // The list reloads so the new grant shows.
    reload();
    Q_EMIT shareFinished(true);
}

void ShareScreen::requestResend(int index)
{
    // Only a re-sendable grant can be asked about, and not while a send runs.
    if (m_sharing || index < 0 || index >= m_grants.size() || !m_grants[index].resendable())
        return;
    m_pendingResend = m_grants[index];
    Q_EMIT resendPromptChanged();
}

void ShareScreen::cancelResend()
{
    if (!m_pendingResend)
        return;
    m_pendingResend.reset();
    Q_EMIT resendPromptChanged();
}

void ShareScreen::confirmResend()
{
    if (!m_pendingResend || m_sharing)
        return;
    ListedGrant grant = *m_pendingResend;
    // The question is cleared before sending, so the prompt closes right away.
    m_pendingResend.reset();
    Q_EMIT resendPromptChanged();
    // The period used is the one chosen now, the date the prompt named.
    _resend(std::move(grant), m_ttlDays);
}

QCoro::Task<> ShareScreen::_resend(ListedGrant grant, int days)
{
    QPointer self = this;
    Router *router = m_router;
    OrvaneNode node = m_node;
    setSharing(true);
    QString failure;
    try {
        // A fresh record with its own issue time: the old one is never repeated.
        auto request = node.grantAccess(m_beingId, grant.subject, grant.autoAccept, grant.resendCapability(), days);
        co_await std::move(request);
    } catch (const std::exception &e) {
        failure = errorText(e);
    }
    if (!self)
        co_return;
    if (failure.isEmpty()) {
        router->toast(tr(kAccessResent));
        reload();
    } else {
        router->toast(failure, true);
    }
    setSharing(false);
    // shareFinished is true only when the grant went through.
    Q_EMIT shareFinished(failure.isEmpty());
}

void ShareScreen::back()
{
    m_router->close(this);
}

} // namespace orvane
