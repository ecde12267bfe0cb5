/*
 * Carries out an owner's changes to a being, reading current values from the parent
 * SessionScreen's info and forwarding its infoChanged. Changes pass through beginChange, which
 * refuses while another change runs or the session is waking, and end through finishChange or
 * endChange. Edits go edit, then save, then a fresh read; visibility changes skip the save. After
 * every wait a QPointer checks that the object still exists, and failures are shortened with
 * SessionScreen::shortError and shown as error toasts through the router.
 */
#include "being_admin.h"

#include "session_screen.h"

#include "attempt.h"
#include "services/node/being_id.h"

#include <QPointer>
#include <QTimeZone>

#include <algorithm>

namespace orvane {

namespace {
// A call whose answer is not needed (the being is read again afterwards).
template <typename T> QCoro::Task<> withoutAnswer(QCoro::Task<T> call)
{
    // Awaiting drops the value, which gives each call the plain Task<> that finishChange takes.
    co_await call;
}
} // namespace

QStringList BeingAdmin::modelChoices()
{
    return {QStringLiteral("openai"), QStringLiteral("openai-fast"), QStringLiteral("openai-large"),
            QStringLiteral("mistral"), QStringLiteral("deepseek")};
}

bool BeingAdmin::identityAcceptable(const QString &name, const QString &base)
{
    // Both values are trimmed first, so a name made only of spaces counts as blank.
    return !name.trimmed().isEmpty() && !base.trimmed().isEmpty();
}

bool BeingAdmin::wipeConfirmed(const QString &typed)
{
    // Example: " wipe " trims and upper-cases to "WIPE" and passes, while "wiped" does not.
    return typed.trimmed().toUpper() == QLatin1String("WIPE");
}

QDateTime BeingAdmin::capsuleFirst()
{
    // This is tomorrow by the local calendar, as midnight UTC, so today cannot be picked.
    return QDateTime(QDate::currentDate().addDays(1), QTime(0, 0), Qt::UTC);
}

QDateTime BeingAdmin::capsuleLast()
{
    // This is January 1 of the year 200 years after the current one.
    return QDateTime(QDate(QDate::currentDate().year() + 200, 1, 1), QTime(0, 0), Qt::UTC);
}

QString BeingAdmin::unsealText(const QDate &date)
{
    return date.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral("T00:00:00.000Z");
}

// The admin is parented to the session, so it goes with the page. The forwarded infoChanged
// refreshes all five info-bound properties.
BeingAdmin::BeingAdmin(SessionScreen *session) : QObject(session), m_session(session), m_versions(this)
{
    connect(session, &SessionScreen::infoChanged, this, &BeingAdmin::infoChanged);
}

QString BeingAdmin::modelStart() const
{
    const QString model = m_session->info().model;
    // A stored model that is not in the list opens the dialog on "openai-large".
    return modelChoices().contains(model) ? model : QStringLiteral("openai-large");
}

QString BeingAdmin::identityName() const
{
    const QString name = m_session->info().name;
    return name.isEmpty() ? m_session->beingId() : name;
}

QString BeingAdmin::identityBase() const
{
    return m_session->info().base;
}

bool BeingAdmin::isPublic() const
{
    return m_session->info().isPublic;
}

QString BeingAdmin::unsealDate() const
{
    // Text of the form "yyyy-MM-ddT00:00:00.000Z" gives "yyyy-MM-dd", and an empty unsealAt gives
    // "".
    return m_session->info().unsealAt.section(QLatin1Char('T'), 0, 0);
}

QDateTime BeingAdmin::capsuleStart() const
{
    QString at = m_session->info().unsealAt;
    // The Z of the stored text becomes "+00:00" before parsing with ISODateWithMs.
    at.replace(at.indexOf(QLatin1Char('Z')), at.contains(QLatin1Char('Z')) ? 1 : 0, QStringLiteral("+00:00"));
    const QDateTime stored = QDateTime::fromString(at, Qt::ISODateWithMs);
    // The calendar date the node keeps is a UTC one: read it in UTC, or the
    // date moves a day back west of Greenwich on every edit.
    QDate date = stored.isValid() ? stored.toUTC().date() : QDate::currentDate().addDays(7300);
    // An unset or unreadable value opens the picker 7300 days ahead. A date outside the range is
    // pulled to its nearest end, so an opening already past shows tomorrow.
    date = std::clamp(date, capsuleFirst().date(), capsuleLast().date());
    return QDateTime(date, QTime(0, 0), Qt::UTC);
}

// ---- actions ----

void BeingAdmin::openVersions()
{
    if (!m_session->waking())
        _versions();
}

void BeingAdmin::lockVersion(qint64 version)
{
    _lock(version, true);
}

void BeingAdmin::unlockVersion(qint64 version)
{
    _lock(version, false);
}

void BeingAdmin::fork(const QString &typedId, qint64 version)
{
    // Any negative version means the current state; 0 and above name a saved version.
    _forkNow(typedId, version < 0 ? std::nullopt : std::optional<qint64>(version));
}

void BeingAdmin::makePublic()
{
    _visibility(QStringLiteral("publish"), {});
}

void BeingAdmin::makePrivate()
{
    _visibility(QStringLiteral("unpublish"), {});
}

void BeingAdmin::clearCapsule()
{
    _visibility(QStringLiteral("seal"), {});
}

void BeingAdmin::openOn(const QDateTime &date)
{
    if (!date.isValid())
        return;
    // Taking the UTC date keeps the picker's midnight UTC on its calendar day in every local zone.
    // Dates outside the picker's range are dropped without a notice.
    const QDate day = date.toUTC().date();
    if (day < capsuleFirst().date() || day > capsuleLast().date())
        return;
    _visibility(QStringLiteral("seal"), unsealText(day));
}

void BeingAdmin::setModel(const QString &choice)
{
    _setModel(choice);
}

void BeingAdmin::editIdentity(const QString &name, const QString &base)
{
    _editIdentity(name, base);
}

void BeingAdmin::clearConversation()
{
    _clearConvo();
}

// ---- versions ----

QCoro::Task<> BeingAdmin::_versions()
{
    // One listing at a time: a second tap does not open a second sheet.
    if (m_fetchingVersions)
        co_return;
    // The flag is set before the wait and cleared only after it, so taps in between return at
    // once. It is separate from changing, so a listing can run beside a change.
    m_fetchingVersions = true;
    QPointer self = this;
    auto listing = attempt(m_session->node().history(m_session->beingId()));
    const Outcome<QList<VersionEntry>> entries = co_await listing;
    if (!self)
        co_return;
    m_fetchingVersions = false;
    if (!entries) {
        toast(SessionScreen::shortError(entries.error()), true);
        co_return;
    }
    showVersions(*entries);
}

void BeingAdmin::showVersions(const QList<VersionEntry> &entries)
{
    // The cards are in place before versionsReady opens the sheet.
    m_versions.reset(VersionCard::listFrom(entries));
    Q_EMIT versionsReady();
}

// ---- changes ----

bool BeingAdmin::beginChange()
{
    // The refusal sends no signal, so the caller just returns.
    if (m_changing || m_session->waking())
        return false;
    m_changing = true;
    Q_EMIT changingChanged();
    return true;
}

void BeingAdmin::endChange()
{
    m_changing = false;
    Q_EMIT changingChanged();
}

void BeingAdmin::toast(const QString &text, bool error)
{
    m_session->router()->toast(text, error);
}

// finishChange ends the change itself, so callers must not call endChange after it. When the
// object is gone it returns false and touches nothing.
QCoro::Task<bool> BeingAdmin::finishChange(QCoro::Task<> call)
{
    QPointer self = this;
    auto calling = attempt(std::move(call));
    const Outcome<void> done = co_await calling;
    if (!self)
        co_return false;
    endChange();
    if (!done) {
        toast(SessionScreen::shortError(done.error()), true);
        co_return false;
    }
    co_return true;
}

QCoro::Task<> BeingAdmin::_lock(qint64 version, bool lock)
{
    if (!beginChange())
        co_return;
    QPointer self = this;
    const OrvaneNode node = m_session->node();
    const QString id = m_session->beingId();
    auto finishing = finishChange(lock ? node.lockVersion(id, version) : node.unlockVersion(id, version));
    // A false answer covers both a failed call and a gone page, and in both cases any error has
    // already been shown.
    if (!co_await finishing || !self)
        co_return;
    Q_EMIT versionsDone();
    toast((lock ? tr("Locked #%1 forever") : tr("Unlocked #%1")).arg(version));
}

QCoro::Task<> BeingAdmin::_forkNow(QString typedId, std::optional<qint64> version)
{
    // The id is normalized before a change begins, so an id that normalizes to empty starts
    // nothing.
    const QString newId = normalizeBeingId(typedId);
    if (newId.isEmpty() || !beginChange())
        co_return;
    QPointer self = this;
    auto finishing = finishChange(m_session->node().fork(m_session->beingId(), newId, version));
    if (!co_await finishing || !self)
        co_return;
    toast(tr("Forked → %1").arg(newId));
}

QCoro::Task<> BeingAdmin::_visibility(QString action, QString unsealAt)
{
    if (!beginChange())
        co_return;
    QPointer self = this;
    const OrvaneNode node = m_session->node();
    const QString id = m_session->beingId();
    // Any action other than publish or unpublish is treated as a seal with unsealAt.
    auto finishing = finishChange(action == QLatin1String("publish")     ? withoutAnswer(node.publishBeing(id))
                                  : action == QLatin1String("unpublish") ? withoutAnswer(node.unpublishBeing(id))
                                                                         : withoutAnswer(node.sealUntil(id, unsealAt)));
    if (!co_await finishing || !self)
        co_return;
    // Done: say so, then read the being again (a failed read keeps the old view).
    if (action == QLatin1String("publish"))
        toast(tr("Now public"));
    else if (action == QLatin1String("unpublish"))
        toast(tr("Now private"));
    else if (unsealAt.isEmpty())
        toast(tr("Time capsule cleared"));
    else
        toast(tr("Will open %1").arg(unsealAt.left(10)));
    // The success notice comes first, and a failed read adds its own error toast after it. "Will
    // open" shows the first ten characters of the text, which is its yyyy-MM-dd date.
    auto reading = reread(tr("Done, but the being could not be read again: "));
    co_await reading;
}

// editAndSave neither begins nor ends the change; its callers do that. A failed edit stops before
// saving and a failed save stops before reading, and each shows its error.
QCoro::Task<> BeingAdmin::editAndSave(BeingPatch patch, QString message, QString doneText)
{
    QPointer self = this;
    const OrvaneNode node = m_session->node();
    const QString id = m_session->beingId();
    auto editing = attempt(node.edit(id, std::move(patch)));
    const Outcome<void> edited = co_await editing;
    if (!self)
        co_return;
    if (!edited) {
        toast(SessionScreen::shortError(edited.error()), true);
        co_return;
    }
    auto saving = attempt(node.save(id, message));
    const Outcome<qint64> version = co_await saving;
    if (!self)
        co_return;
    if (!version) {
        toast(SessionScreen::shortError(version.error()), true);
        co_return;
    }
    // The change is done: say so now, whatever the re-read brings.
    toast(doneText.arg(*version));
    auto reading = reread(tr("Saved, but the being could not be read again: "));
    co_await reading;
}

QCoro::Task<> BeingAdmin::reread(QString failurePrefix)
{
    QPointer self = this;
    auto reading = attempt(m_session->node().beingInfo(m_session->beingId()));
    Outcome<BeingInfo> info = co_await reading;
    if (!self)
        co_return;
    if (info)
        m_session->setInfo(std::move(*info));
    else // the change itself went through; only the view of it is stale
        toast(failurePrefix + SessionScreen::shortError(info.error()), true);
}

QCoro::Task<> BeingAdmin::_setModel(QString choice)
{
    // An unlisted model is refused before the change begins.
    if (!modelChoices().contains(choice) || !beginChange())
        co_return;
    QPointer self = this;
    // arg(choice, "%1") fills in the model and puts "%1" back for the version. For example,
    // "mistral" gives "Model set to mistral (v#%1)", which editAndSave turns into "Model set to
    // mistral (v#7)" for version 7.
    auto changing = editAndSave(BeingPatch{.model = choice}, QStringLiteral("set model ") + choice,
                                tr("Model set to %1 (v#%2)").arg(choice, QStringLiteral("%1")));
    co_await changing;
    // editAndSave leaves the change open, so it is ended here unless the object is gone.
    if (self)
        endChange();
}

QCoro::Task<> BeingAdmin::_editIdentity(QString name, QString base)
{
    name = name.trimmed();
    base = base.trimmed();
    // Creating a being refuses a blank name or identity; an edit must not store one.
    if (!identityAcceptable(name, base) || !beginChange())
        co_return;
    QPointer self = this;
    auto changing = editAndSave(BeingPatch{.name = name, .base = base}, QStringLiteral("edited identity"),
                                tr("Saved as version #%1"));
    co_await changing;
    if (self)
        endChange();
}

QCoro::Task<> BeingAdmin::_clearConvo()
{
    // Never under a turn whose answer would land on an emptied transcript.
    if (m_session->busy() || !beginChange())
        co_return;
    QPointer self = this;
    auto clearing = attempt(m_session->node().clearSessions(m_session->beingId()));
    const auto cleared = co_await clearing;
    if (!self)
        co_return;
    if (cleared) {
        // The local transcript is emptied only after the node has cleared the sessions.
        m_session->transcript()->reset({});
        toast(tr("Conversation reset"));
    } else {
        toast(SessionScreen::shortError(cleared.error()), true);
    }
    // This is reached on both success and failure, and is skipped only when the object is gone.
    endChange();
}

} // namespace orvane
