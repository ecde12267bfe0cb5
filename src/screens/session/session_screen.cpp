#include "session_screen.h"

#include "assets/assets_screen.h"

#include "avatar_initial.h"
#include "placeholder_screen.h"
#include "services/being_id.h"
#include "services/errors.h"
#include "services/image_catalog.h"
#include "services/image_fetch.h"
#include "services/nudge_service.h"
#include "share/share_screen.h"
#include "voice_panel.h"

#include <QDateTime>
#include <QTimeZone>

#include <QRegularExpression>
#include <QUrl>
#include <algorithm>

namespace orvane {

namespace {

// The node hears that the user left; nobody waits for it and nothing it
// says matters.
QCoro::Task<> leaveQuietly(OrvaneNode node, QString beingId)
{
    try {
        auto leaving = node.leave(std::move(beingId));
        co_await leaving;
    } catch (...) {
    }
}

// The nudge service's turn, through a screen that may have gone.
QCoro::Task<> fireNudge(QPointer<SessionScreen> screen, QString text)
{
    if (!screen)
        co_return;
    auto turn = screen->_onNudgeFire(std::move(text));
    co_await turn;
}

} // namespace

// ---- texts ----

QString SessionScreen::nudgePausedText(qint64 cap)
{
    return QStringLiteral("Nudges paused after %1 in a row — send a message OR tap the schedule icon to resume")
        .arg(cap);
}

QString SessionScreen::shortError(const QString &text)
{
    if (text.size() <= kErrorChars)
        return text;
    int cut = kErrorChars;
    // Never split a surrogate pair.
    if (text.at(cut - 1).isHighSurrogate())
        --cut;
    return text.left(cut) + QStringLiteral("…");
}

QString SessionScreen::fileStem(const QString &prompt)
{
    static const QRegularExpression others(QStringLiteral("[^a-z0-9]+"));
    QString stem = (prompt.isEmpty() ? QStringLiteral("image") : prompt).toLower();
    stem.replace(others, QStringLiteral("-"));
    while (stem.startsWith(QLatin1Char('-')))
        stem.remove(0, 1);
    while (stem.endsWith(QLatin1Char('-')))
        stem.chop(1);
    stem = stem.left(60);
    return stem.isEmpty() ? QStringLiteral("image") : stem;
}

bool SessionScreen::wipeConfirmed(const QString &typed)
{
    return typed.trimmed().toUpper() == QLatin1String("WIPE");
}

const QList<int> &SessionScreen::intervalChoices()
{
    static const QList<int> choices{1, 5, 15, 30, 60, 120, 240, 480, 720, 1440};
    return choices;
}

const QList<int> &SessionScreen::capChoices()
{
    static const QList<int> choices{1, 3, 5, 10, 0};
    return choices;
}

QString SessionScreen::intervalLabel(int minutes)
{
    if (minutes == 1440)
        return QStringLiteral("24h");
    if (minutes > 59 && minutes % 60 == 0 && minutes < 1440)
        return QStringLiteral("%1h").arg(minutes / 60);
    return QStringLiteral("%1 min").arg(minutes);
}

QString SessionScreen::capLabel(int cap)
{
    return cap == 0 ? QStringLiteral("unlimited") : QString::number(cap);
}

QStringList SessionScreen::modelChoices()
{
    return {QStringLiteral("openai"), QStringLiteral("openai-fast"), QStringLiteral("openai-large"),
            QStringLiteral("mistral"), QStringLiteral("deepseek")};
}

bool SessionScreen::identityAcceptable(const QString &name, const QString &base)
{
    return !name.trimmed().isEmpty() && !base.trimmed().isEmpty();
}

// ---- the screen ----

SessionScreen::SessionScreen(Platform platform, OrvaneNode node, QString beingId, bool owner, Router *router,
                             QObject *parent)
    : QObject(parent), m_platform(std::move(platform)), m_node(std::move(node)), m_beingId(std::move(beingId)),
      m_owner(owner), m_router(router)
{
    QPointer self = this;
    m_nudge = new NudgeService(
        m_beingId, m_platform.preferences, m_platform.wakeLock,
        [self](QString text) -> QCoro::Task<> { return fireNudge(self, std::move(text)); }, this);
    connect(m_nudge, &NudgeService::ticked, this, &SessionScreen::nudgeChanged);
    connect(m_nudge, &NudgeService::pausedByCap, this, [this] {
        Q_EMIT nudgeChanged();
        Q_EMIT snack(nudgePausedText(m_nudge->config().maxConsecutive), 0, false);
    });
    connect(m_nudge, &NudgeService::saveFailed, this, [this](const QString &message) {
        Q_EMIT nudgeChanged();
        // Every keystroke in the nudge text saves: say it once, not per key.
        if (m_nudgeSaveFailing)
            return;
        m_nudgeSaveFailing = true;
        Q_EMIT snack(QStringLiteral("Couldn't save the nudge settings: ") + shortError(message), 0, true);
    });
    if (m_platform.lifecycle)
        connect(m_platform.lifecycle.get(), &AppLifecycle::resumed, this, [this] { _refreshPending(); });
    // The voice takes seconds to get ready; starting now, in the background,
    // has it there by the time the voice panel opens.
    if (m_platform.speechSynthesizer)
        m_platform.speechSynthesizer->prepare();
}

SessionScreen::~SessionScreen()
{
    if (m_nudge)
        m_nudge->stop();
    _onBack();
}

QString SessionScreen::title() const
{
    const QString name = m_info.name.trimmed();
    return name.isEmpty() ? m_beingId : name;
}

QString SessionScreen::initial() const
{
    const QString name = title();
    return name.isEmpty() ? QStringLiteral("?") : avatarInitial(name);
}

QString SessionScreen::avatarUrl() const
{
    if (m_beingId.isEmpty())
        return {};
    // The id goes into the path as one segment, whatever it holds.
    return m_node.base() + QStringLiteral("/public/") + QString::fromLatin1(QUrl::toPercentEncoding(m_beingId)) +
           QStringLiteral("/avatar");
}

bool SessionScreen::isOwner() const
{
    return m_owner || m_info.isOwner;
}

QString SessionScreen::loadingText() const
{
    return m_wakeError.isEmpty() ? QStringLiteral("Waking %1…").arg(m_beingId) : m_wakeError;
}

QString SessionScreen::nudgeState() const
{
    const NudgeConfig &config = m_nudge->config();
    if (!config.enabled)
        return QStringLiteral("off");
    return m_nudge->isPaused() ? QStringLiteral("paused") : QStringLiteral("armed");
}

double SessionScreen::nudgeProgress() const
{
    return m_nudge->progress();
}

QString SessionScreen::nudgeBadge() const
{
    const NudgeConfig &config = m_nudge->config();
    if (!config.enabled)
        return {};
    if (config.maxConsecutive == 0)
        return QString::number(m_nudge->sentInARow());
    return QStringLiteral("%1/%2").arg(m_nudge->sentInARow()).arg(config.maxConsecutive);
}

QString SessionScreen::modelStart() const
{
    const QString model = m_info.model;
    return modelChoices().contains(model) ? model : QStringLiteral("openai-large");
}

QString SessionScreen::identityName() const
{
    const QString name = m_info.name;
    return name.isEmpty() ? m_beingId : name;
}

QString SessionScreen::identityBase() const
{
    return m_info.base;
}

bool SessionScreen::isPublic() const
{
    return m_info.isPublic;
}

QString SessionScreen::unsealDate() const
{
    const QString at = m_info.unsealAt;
    return at.section(QLatin1Char('T'), 0, 0);
}

QDateTime SessionScreen::capsuleFirst()
{
    return QDateTime(QDate::currentDate().addDays(1), QTime(0, 0), Qt::UTC);
}

QDateTime SessionScreen::capsuleLast()
{
    return QDateTime(QDate(QDate::currentDate().year() + 200, 1, 1), QTime(0, 0), Qt::UTC);
}

QDateTime SessionScreen::capsuleStart() const
{
    QString at = m_info.unsealAt;
    at.replace(at.indexOf(QLatin1Char('Z')), at.contains(QLatin1Char('Z')) ? 1 : 0, QStringLiteral("+00:00"));
    const QDateTime stored = QDateTime::fromString(at, Qt::ISODateWithMs);
    // The calendar date the node keeps is a UTC one: read it in UTC, or the
    // date moves a day back west of Greenwich on every edit.
    QDate date = stored.isValid() ? stored.toUTC().date() : QDate::currentDate().addDays(7300);
    date = std::clamp(date, capsuleFirst().date(), capsuleLast().date());
    return QDateTime(date, QTime(0, 0), Qt::UTC);
}

QString SessionScreen::unsealText(const QDate &date)
{
    return date.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral("T00:00:00.000Z");
}

NudgeChoice SessionScreen::nudgeSettings() const
{
    const NudgeConfig &config = m_nudge->config();
    return NudgeChoice{config.enabled, int(config.intervalMinutes), int(config.maxConsecutive), config.text};
}

void SessionScreen::commitNudge(bool enabled, int intervalMinutes, int maxConsecutive, const QString &text)
{
    const QString trimmed = text.trimmed();
    NudgeConfig config{enabled, intervalMinutes, maxConsecutive,
                       trimmed.isEmpty() ? NudgeConfig::defaultText() : trimmed};
    if (m_nudge->updateConfig(std::move(config)))
        m_nudgeSaveFailing = false;
    Q_EMIT nudgeChanged();
}

void SessionScreen::retryWake()
{
    // Only a wake that ended in an error is tried again; one on its way goes on.
    if (!m_waking || m_wakeError.isEmpty())
        return;
    m_wakeError.clear();
    Q_EMIT wakingChanged();
    _wake();
}

QString SessionScreen::nudgeTooltip() const
{
    const QString state = nudgeState();
    if (state == QLatin1String("off"))
        return QStringLiteral("Nudge: off · tap = settings · long-press = turn on");
    if (state == QLatin1String("paused"))
        return QStringLiteral("Nudge: paused · tap = resume · long-press = turn off");
    return QStringLiteral("Nudge: armed · tap = settings · long-press = turn off");
}

// ---- actions ----

void SessionScreen::start()
{
    if (m_started)
        return;
    m_started = true;
    _wake();
    // Armed whatever the wake's outcome; a nudge only talks once the being is awake.
    m_nudge->start();
    Q_EMIT nudgeChanged();
}

bool SessionScreen::send(const QString &text)
{
    // Not while the conversation is being wiped: the answer would land on an
    // emptied transcript.
    if (text.trimmed().isEmpty() || m_busy || m_waking || m_changing)
        return false;
    _send(text);
    return true;
}

void SessionScreen::toggleStar(quint64 key)
{
    _toggleStar(key);
}

void SessionScreen::removeImage(quint64 key)
{
    const std::optional<ChatLine> line = m_transcript.line(key);
    if (!line || line->image.isEmpty())
        return;
    if (!line->imageId.isEmpty()) {
        try {
            ImageCatalog::remove(m_platform.preferences, m_beingId, line->imageId);
        } catch (const std::exception &e) {
            // Kept in the chat: it would come back at the next wake anyway.
            Q_EMIT snack(QStringLiteral("Couldn't remove the image: ") + shortError(errorText(e)), 0, true);
            return;
        }
    }
    m_transcript.remove(key);
}

void SessionScreen::addImageToFiles(quint64 key)
{
    _addImageToFiles(key);
}

void SessionScreen::open(const QString &what)
{
    struct Entry {
        const char *value;
        const char *title;
        bool needsAwake; // with an empty `info` the action would store an empty name or identity
    };
    static const Entry entries[] = {
        {"edit", "Edit identity", true},
        {"model", "Model", true},
        {"assets", "Files, assets & changes", false},
        {"fork", "Fork new being", false},
        {"share", "Share access", false},
        {"capsule", "Time capsule", true},
        {"clear", "Clear conversation", false},
        {"versions", "Versions", true},
        {"nudge", "Nudge settings", false},
    };
    for (const Entry &entry : entries) {
        if (what != QLatin1String(entry.value))
            continue;
        if (entry.needsAwake && m_waking)
            return;
        if (what == QLatin1String("nudge")) {
            Q_EMIT dialogRequested(what);
            return;
        }
        if (what == QLatin1String("versions")) {
            openVersions();
            return;
        }
        if (what == QLatin1String("share")) {
            auto *share = new ShareScreen(m_platform, m_node, m_beingId, m_router);
            auto shown = m_router->push(Route::Share, share);
            Q_UNUSED(shown);
            return;
        }
        if (what == QLatin1String("fork") || what == QLatin1String("capsule")) {
            if (!m_changing)
                Q_EMIT dialogRequested(what);
            return;
        }
        if (what == QLatin1String("model") || what == QLatin1String("edit") || what == QLatin1String("clear")) {
            // One change to the being at a time; the wipe never under a
            // turn whose answer would land on an emptied transcript.
            if (m_changing || (what == QLatin1String("clear") && m_busy))
                return;
            Q_EMIT dialogRequested(what);
            return;
        }
        if (what == QLatin1String("assets")) {
            openAssets();
            return;
        }
        showPlaceholder(QString::fromUtf8(entry.title));
        return;
    }
}

void SessionScreen::openVersions()
{
    if (!m_waking)
        _versions();
}

void SessionScreen::lockVersion(qint64 version)
{
    _lock(version, true);
}

void SessionScreen::unlockVersion(qint64 version)
{
    _lock(version, false);
}

void SessionScreen::fork(const QString &typedId, qint64 version)
{
    _forkNow(typedId, version < 0 ? std::nullopt : std::optional<qint64>(version));
}

void SessionScreen::makePublic()
{
    _visibility(QStringLiteral("publish"), {});
}

void SessionScreen::makePrivate()
{
    _visibility(QStringLiteral("unpublish"), {});
}

void SessionScreen::clearCapsule()
{
    _visibility(QStringLiteral("seal"), {});
}

void SessionScreen::openOn(const QDateTime &date)
{
    if (!date.isValid())
        return;
    const QDate day = date.toUTC().date();
    if (day < capsuleFirst().date() || day > capsuleLast().date())
        return;
    _visibility(QStringLiteral("seal"), unsealText(day));
}

QCoro::Task<> SessionScreen::_versions()
{
    // One listing at a time: a second tap does not open a second sheet.
    if (m_fetchingVersions)
        co_return;
    m_fetchingVersions = true;
    QPointer self = this;
    QList<VersionEntry> entries;
    QString failure;
    try {
        auto listing = m_node.history(m_beingId);
        entries = co_await listing;
    } catch (const std::exception &e) {
        failure = errorText(e);
    }
    if (!self)
        co_return;
    m_fetchingVersions = false;
    if (!failure.isEmpty()) {
        m_router->toast(shortError(failure), true);
        co_return;
    }
    _showVersions(entries);
}

QVariantList SessionScreen::versionCards(const QList<VersionEntry> &entries)
{
    QVariantList cards;
    for (const VersionEntry &entry : entries) {
        QVariantMap card;
        if (entry.version) {
            card[QStringLiteral("version")] = QVariant::fromValue<qint64>(*entry.version);
            card[QStringLiteral("title")] = QStringLiteral("#%1").arg(*entry.version);
        } else {
            card[QStringLiteral("version")] = QVariant();
            card[QStringLiteral("title")] = QStringLiteral("#?");
        }
        card[QStringLiteral("locked")] = entry.locked;
        card[QStringLiteral("date")] = entry.date();
        card[QStringLiteral("message")] = entry.message;
        cards.append(card);
    }
    return cards;
}

void SessionScreen::_showVersions(const QList<VersionEntry> &entries)
{
    m_versions = versionCards(entries);
    Q_EMIT versionsChanged();
    Q_EMIT dialogRequested(QStringLiteral("versions"));
}

QCoro::Task<bool> SessionScreen::finishChange(QCoro::Task<> call)
{
    QPointer self = this;
    QString failure;
    try {
        co_await call;
    } catch (const std::exception &e) {
        failure = errorText(e);
    }
    if (!self)
        co_return false;
    endChange();
    if (!failure.isEmpty()) {
        m_router->toast(shortError(failure), true);
        co_return false;
    }
    co_return true;
}

namespace {
// A call whose answer is not needed (`info` is read again afterwards).
template <typename T> QCoro::Task<> withoutAnswer(QCoro::Task<T> call)
{
    co_await call;
}
} // namespace

QCoro::Task<> SessionScreen::_lock(qint64 version, bool lock)
{
    if (!beginChange())
        co_return;
    QPointer self = this;
    auto finishing =
        finishChange(lock ? m_node.lockVersion(m_beingId, version) : m_node.unlockVersion(m_beingId, version));
    if (!co_await finishing || !self)
        co_return;
    Q_EMIT versionsDone();
    m_router->toast((lock ? QStringLiteral("Locked #%1 forever") : QStringLiteral("Unlocked #%1")).arg(version));
}

QCoro::Task<> SessionScreen::_forkNow(QString typedId, std::optional<qint64> version)
{
    const QString newId = normalizeBeingId(typedId);
    if (newId.isEmpty() || !beginChange())
        co_return;
    QPointer self = this;
    auto finishing = finishChange(m_node.fork(m_beingId, newId, version));
    if (!co_await finishing || !self)
        co_return;
    m_router->toast(QStringLiteral("Forked → %1").arg(newId));
}

QCoro::Task<> SessionScreen::_visibility(QString action, QString unsealAt)
{
    if (!beginChange())
        co_return;
    QPointer self = this;
    auto finishing =
        finishChange(action == QLatin1String("publish")     ? withoutAnswer(m_node.publishBeing(m_beingId))
                     : action == QLatin1String("unpublish") ? withoutAnswer(m_node.unpublishBeing(m_beingId))
                                                            : withoutAnswer(m_node.sealUntil(m_beingId, unsealAt)));
    if (!co_await finishing || !self)
        co_return;
    // Done: say so, then read the being again (a failed read keeps the old view).
    if (action == QLatin1String("publish"))
        m_router->toast(QStringLiteral("Now public"));
    else if (action == QLatin1String("unpublish"))
        m_router->toast(QStringLiteral("Now private"));
    else if (unsealAt.isEmpty())
        m_router->toast(QStringLiteral("Time capsule cleared"));
    else
        m_router->toast(QStringLiteral("Will open %1").arg(unsealAt.left(10)));
    auto reading = reread(QStringLiteral("Done, but the being could not be read again: "));
    co_await reading;
}

void SessionScreen::setModel(const QString &choice)
{
    _setModel(choice);
}

void SessionScreen::editIdentity(const QString &name, const QString &base)
{
    _editIdentity(name, base);
}

void SessionScreen::clearConversation()
{
    _clearConvo();
}

bool SessionScreen::beginChange()
{
    if (m_changing || m_waking)
        return false;
    m_changing = true;
    Q_EMIT changingChanged();
    return true;
}

void SessionScreen::endChange()
{
    m_changing = false;
    Q_EMIT changingChanged();
}

QCoro::Task<> SessionScreen::saveAndReread(QString message, QString doneText)
{
    QPointer self = this;
    auto saving = m_node.save(m_beingId, message);
    const qint64 version = co_await saving;
    if (!self)
        co_return;
    // The change is done: say so now, whatever the re-read brings.
    m_router->toast(doneText.arg(version));
    auto reading = reread(QStringLiteral("Saved, but the being could not be read again: "));
    co_await reading;
}

QCoro::Task<> SessionScreen::reread(QString failurePrefix)
{
    QPointer self = this;
    try {
        auto reading = m_node.beingInfo(m_beingId);
        BeingInfo info = co_await reading;
        if (!self)
            co_return;
        m_info = std::move(info);
        Q_EMIT infoChanged();
    } catch (const std::exception &e) {
        // The change itself went through; only the view of it is stale.
        if (self)
            m_router->toast(failurePrefix + shortError(errorText(e)), true);
    }
}

QCoro::Task<> SessionScreen::_setModel(QString choice)
{
    if (!modelChoices().contains(choice) || !beginChange())
        co_return;
    QPointer self = this;
    try {
        auto editing = m_node.edit(m_beingId, BeingPatch{.model = choice});
        co_await editing;
        if (!self)
            co_return;
        auto saving = saveAndReread(QStringLiteral("set model ") + choice,
                                    QStringLiteral("Model set to %1 (v#%2)").arg(choice, QStringLiteral("%1")));
        co_await saving;
    } catch (const std::exception &e) {
        if (self)
            m_router->toast(shortError(errorText(e)), true);
    }
    if (self)
        endChange();
}

QCoro::Task<> SessionScreen::_editIdentity(QString name, QString base)
{
    name = name.trimmed();
    base = base.trimmed();
    // Creating a being refuses a blank name or identity; an edit must not store one.
    if (!identityAcceptable(name, base) || !beginChange())
        co_return;
    QPointer self = this;
    try {
        auto editing = m_node.edit(m_beingId, BeingPatch{.name = name, .base = base});
        co_await editing;
        if (!self)
            co_return;
        auto saving = saveAndReread(QStringLiteral("edited identity"), QStringLiteral("Saved as version #%1"));
        co_await saving;
    } catch (const std::exception &e) {
        if (self)
            m_router->toast(shortError(errorText(e)), true);
    }
    if (self)
        endChange();
}

QCoro::Task<> SessionScreen::_clearConvo()
{
    if (m_busy || !beginChange())
        co_return;
    QPointer self = this;
    try {
        auto clearing = m_node.clearSessions(m_beingId);
        co_await clearing;
        if (!self)
            co_return;
        m_transcript.reset({});
        m_router->toast(QStringLiteral("Conversation reset"));
    } catch (const std::exception &e) {
        if (self)
            m_router->toast(shortError(errorText(e)), true);
    }
    if (self)
        endChange();
}

void SessionScreen::nudgeTapped()
{
    if (m_nudge->isPaused()) {
        m_nudge->resume();
        Q_EMIT nudgeChanged();
        return;
    }
    open(QStringLiteral("nudge"));
}

void SessionScreen::nudgeLongPressed()
{
    m_nudge->updateConfig(m_nudge->config().withEnabled(!m_nudge->config().enabled));
    Q_EMIT nudgeChanged();
}

void SessionScreen::back()
{
    _onBack();
    m_router->close(this);
}

void SessionScreen::_onBack()
{
    if (m_left || m_sample)
        return;
    m_left = true;
    // Not awaited: the page goes at once; the task ends on its own.
    auto leaving = leaveQuietly(m_node, m_beingId);
    Q_UNUSED(leaving);
}

QCoro::Task<> SessionScreen::showPlaceholder(QString title)
{
    auto *page = new PlaceholderScreen(title, m_router);
    auto shown = m_router->push(Route::Placeholder, page);
    co_await shown;
}

QCoro::Task<> SessionScreen::openAssets()
{
    QPointer self = this;
    auto *assets = new AssetsScreen(m_platform, m_node, m_beingId, isOwner(), title(), m_router);
    auto shown = m_router->push(Route::Assets, assets);
    co_await shown;
    if (!self)
        co_return;
    // Files, the avatar and proposals may have changed there.
    auto refresh = _afterAssets();
    co_await refresh;
}

// ---- the wake ----

QCoro::Task<> SessionScreen::_wake()
{
    QPointer self = this;
    const OrvaneNode node = m_node;
    const QString id = m_beingId;
    const bool owner = m_owner;
    try {
        auto waking = node.wake(id);
        const WakeAnswer woke = co_await waking;
        if (!self)
            co_return;
        auto reading = node.beingInfo(id);
        BeingInfo info = co_await reading;
        if (!self)
            co_return;

        int count = 0;
        if (owner || info.isOwner) {
            try {
                auto listing = node.prList(id);
                count = int((co_await listing).size());
            } catch (...) {
                count = 0; // the wake goes on without a count
            }
            if (!self)
                co_return;
        }

        std::vector<ChatLine> lines = historyLines(woke);
        const QList<ImageEntry> catalog = ImageCatalog::all(m_platform.preferences, id);
        lines.reserve(lines.size() + size_t(catalog.size()));
        for (const ImageEntry &entry : catalog)
            lines.push_back(ChatLine::picture(entry.url, entry.id, entry.prompt, entry.starred));

        m_info = std::move(info);
        m_pendingCount = count;
        m_waking = false;
        m_transcript.reset(std::move(lines));
        if (!catalog.isEmpty())
            m_latestImage = catalog.last().url;
        Q_EMIT infoChanged();
        Q_EMIT pendingCountChanged();
        Q_EMIT latestImageChanged();
        Q_EMIT wakingChanged();
        Q_EMIT scrollToEnd();
    } catch (const std::exception &e) {
        if (!self)
            co_return;
        m_wakeError = shortError(errorText(e));
        Q_EMIT wakingChanged();
    }
}

std::vector<ChatLine> SessionScreen::historyLines(const WakeAnswer &wake)
{
    std::vector<ChatLine> lines;
    lines.reserve(std::size_t(wake.history.size()) * 2);
    for (const HistoryTurn &turn : wake.history) {
        lines.push_back(ChatLine::you(turn.you));
        lines.push_back(ChatLine::being(turn.being));
    }
    return lines;
}

// ---- turns ----

QCoro::Task<SessionScreen::TurnResult> SessionScreen::talkAndCatalog(OrvaneNode node, Platform platform,
                                                                     QString beingId, QString text, QString prompt)
{
    auto talking = node.talk(beingId, text);
    const TalkResult reply = co_await talking;
    TurnResult result;
    result.lines.push_back(ChatLine::being(reply.reply));
    if (reply.images.isEmpty())
        co_return result;
    QList<QString> ids;
    try {
        // Recorded even when the screen has gone: the images come back at the next wake.
        const QList<ImageEntry> added = ImageCatalog::add(platform.preferences, beingId, reply.images, prompt);
        for (const ImageEntry &entry : added)
            ids.append(entry.id);
    } catch (const std::exception &e) {
        // The reply is shown all the same; the images just have no star.
        result.catalogFailure = errorText(e);
    }
    std::vector<ChatLine> pictures = imageLines(reply.images, ids, prompt);
    std::move(pictures.begin(), pictures.end(), std::back_inserter(result.lines));
    result.latest = reply.images.last();
    co_return result;
}

std::vector<ChatLine> SessionScreen::imageLines(const QStringList &urls, const QList<QString> &ids,
                                                const QString &prompt)
{
    std::vector<ChatLine> lines;
    for (qsizetype i = 0; i < urls.size(); ++i)
        lines.push_back(ChatLine::picture(urls[i], i < ids.size() ? ids[i] : QString(), prompt, false));
    return lines;
}

void SessionScreen::appendTurn(std::vector<ChatLine> lines, const QString &latest)
{
    m_transcript.append(std::move(lines));
    if (!latest.isEmpty())
        setLatestImage(latest);
}

QCoro::Task<> SessionScreen::_send(QString typed)
{
    const QString text = typed.trimmed();
    if (text.isEmpty() || m_busy || m_waking)
        co_return;
    m_nudge->noteUserMessage();
    Q_EMIT nudgeChanged();
    auto turn = runTurn(ChatLine::you(text), QStringLiteral("(could not reach the being: %1)"));
    co_await turn;
}

QCoro::Task<> SessionScreen::_onNudgeFire(QString text)
{
    // A nudge is a paid turn on the user's own key: never while the being is
    // still waking, after a failed wake, or on top of another turn.
    if (m_busy || m_waking || m_sample)
        co_return;
    auto turn = runTurn(ChatLine::you(text, true), QStringLiteral("(nudge failed: %1)"));
    co_await turn;
}

QCoro::Task<> SessionScreen::runTurn(ChatLine said, QString failureForm)
{
    const QString text = said.text;
    m_transcript.append({std::move(said)});
    setBusy(true);
    Q_EMIT scrollToEnd();

    QPointer self = this;
    std::optional<TurnResult> result;
    QString failure;
    try {
        auto turn = talkAndCatalog(m_node, m_platform, m_beingId, text, text);
        result = co_await turn;
    } catch (const std::exception &e) {
        failure = errorText(e);
    }
    if (!self)
        co_return;
    if (result) {
        appendTurn(std::move(result->lines), result->latest);
        if (!result->catalogFailure.isEmpty())
            catalogFailed(result->catalogFailure);
    } else {
        m_transcript.append({ChatLine::being(failureForm.arg(shortError(failure)))});
    }
    setBusy(false);
    Q_EMIT scrollToEnd();
}

void SessionScreen::catalogFailed(const QString &failure)
{
    Q_EMIT snack(QStringLiteral("Couldn't keep the images on this device: ") + shortError(failure), 0, true);
}

QCoro::Task<> SessionScreen::_voiceExchange(QString words, QString reply, QStringList images)
{
    QList<QString> ids;
    QString failure;
    if (!images.isEmpty()) {
        try {
            const QList<ImageEntry> added = ImageCatalog::add(m_platform.preferences, m_beingId, images, words);
            for (const ImageEntry &entry : added)
                ids.append(entry.id);
        } catch (const std::exception &e) {
            failure = errorText(e);
        }
    }
    std::vector<ChatLine> lines;
    lines.push_back(ChatLine::you(words));
    lines.push_back(ChatLine::being(reply));
    std::vector<ChatLine> pictures = imageLines(images, ids, words);
    std::move(pictures.begin(), pictures.end(), std::back_inserter(lines));
    appendTurn(std::move(lines), images.isEmpty() ? QString() : images.last());
    if (!failure.isEmpty())
        catalogFailed(failure);
    Q_EMIT scrollToEnd();
    co_return;
}

QCoro::Task<> SessionScreen::_refreshPending()
{
    if (!isOwner() || m_sample)
        co_return;
    QPointer self = this;
    try {
        auto listing = m_node.prList(m_beingId);
        const int count = int((co_await listing).size());
        if (self)
            setPendingCount(count);
    } catch (...) {
        // The count stays as it was.
    }
}

QCoro::Task<> SessionScreen::_afterAssets()
{
    QPointer self = this;
    try {
        auto reading = m_node.beingInfo(m_beingId);
        BeingInfo info = co_await reading;
        if (!self)
            co_return;
        m_info = std::move(info);
        Q_EMIT infoChanged();
    } catch (...) {
        if (!self)
            co_return;
    }
    auto refresh = _refreshPending();
    co_await refresh;
}

// ---- image turns ----

QCoro::Task<> SessionScreen::_toggleStar(TranscriptModel::Key key)
{
    const std::optional<ChatLine> line = m_transcript.line(key);
    if (!line || line->imageId.isEmpty())
        co_return;
    const bool starred = !line->starred;
    try {
        ImageCatalog::setStar(m_platform.preferences, m_beingId, line->imageId, starred);
    } catch (const std::exception &e) {
        Q_EMIT snack(QStringLiteral("Couldn't change the star: ") + shortError(errorText(e)), 0, true);
        co_return;
    }
    m_transcript.setStarred(key, starred);
}

QCoro::Task<> SessionScreen::_addImageToFiles(TranscriptModel::Key key)
{
    const std::optional<ChatLine> line = m_transcript.line(key);
    if (!line || line->image.isEmpty())
        co_return;
    QPointer self = this;
    const OrvaneNode node = m_node;
    const QString beingId = m_beingId;

    auto reading = imageServiceToken(m_platform.secureStore);
    const QString token = co_await reading;
    auto fetching = fetchImageBytes(line->image, token);
    const std::optional<QByteArray> bytes = co_await fetching;
    if (!bytes) {
        if (self)
            Q_EMIT snack(QStringLiteral("Could not fetch the image — try again"), 4000, false);
        co_return;
    }
    const QString path =
        QStringLiteral("images/%1_%2.jpg").arg(QDateTime::currentMSecsSinceEpoch()).arg(fileStem(line->prompt));
    QString failure;
    try {
        auto writing = node.fileWriteBytes(beingId, path, QString::fromLatin1(bytes->toBase64()));
        co_await writing;
    } catch (const std::exception &e) {
        failure = errorText(e);
    }
    if (!self)
        co_return;
    if (failure.isEmpty())
        Q_EMIT snack(QStringLiteral("Added to files: ") + path, 0, false);
    else
        Q_EMIT snack(QStringLiteral("Failed to add: ") + shortError(failure), 0, true);
}

// ---- the voice drawer ----

void SessionScreen::openVoice()
{
    if (m_waking || m_voicePanel)
        return;
    m_voicePanel = new VoicePanel(m_platform, m_node, m_beingId, title(), this, this);
    Q_EMIT voicePanelChanged();
    if (!m_sample)
        m_voicePanel->_setup();
}

void SessionScreen::closeVoice()
{
    VoicePanel *panel = m_voicePanel;
    if (!panel)
        return;
    m_voicePanel = nullptr;
    panel->dispose();
    Q_EMIT voicePanelChanged();
    panel->deleteLater();
}

// ---- state ----

void SessionScreen::setBusy(bool on)
{
    if (m_busy == on)
        return;
    m_busy = on;
    Q_EMIT busyChanged();
}

void SessionScreen::setLatestImage(const QString &url)
{
    if (m_latestImage == url)
        return;
    m_latestImage = url;
    Q_EMIT latestImageChanged();
}

void SessionScreen::setPendingCount(int count)
{
    if (m_pendingCount == count)
        return;
    m_pendingCount = count;
    Q_EMIT pendingCountChanged();
}

// ---- samples ----

void SessionScreen::_loadSample(BeingInfo info, std::vector<ChatLine> lines, int pendingCount, bool busy)
{
    m_sample = true;
    m_started = true;
    m_info = std::move(info);
    m_pendingCount = pendingCount;
    m_waking = false;
    m_busy = busy;
    for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
        if (!it->image.isEmpty()) {
            m_latestImage = it->image;
            break;
        }
    }
    m_transcript.reset(std::move(lines));
    Q_EMIT infoChanged();
    Q_EMIT pendingCountChanged();
    Q_EMIT wakingChanged();
    Q_EMIT busyChanged();
    Q_EMIT latestImageChanged();
    Q_EMIT scrollToEnd();
}

void SessionScreen::_loadWaking(QString error)
{
    m_sample = true;
    m_started = true;
    m_wakeError = std::move(error);
    Q_EMIT wakingChanged();
}

} // namespace orvane
