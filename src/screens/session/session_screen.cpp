#include "session_screen.h"

#include "assets/assets_screen.h"

#include "attempt.h"
#include "avatar_initial.h"
#include "services/errors.h"
#include "services/files/image_catalog.h"
#include "services/node/being_id.h"
#include "share/share_screen.h"
#include "voice_panel.h"

#include <QUrl>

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

SessionScreen::SessionScreen(Platform platform, OrvaneNode node, QString beingId, bool owner, Router *router,
                             QObject *parent)
    : QObject(parent), m_platform(std::move(platform)), m_node(std::move(node)), m_beingId(std::move(beingId)),
      m_owner(owner), m_router(router)
{
    QPointer self = this;
    m_nudges = new SessionNudges(
        m_beingId, m_platform, [self](QString text) -> QCoro::Task<> { return fireNudge(self, std::move(text)); },
        this);
    connect(m_nudges, &SessionNudges::snack, this, &SessionScreen::snack);
    connect(m_nudges, &SessionNudges::settingsRequested, this, [this] { open(QStringLiteral("nudge")); });
    m_admin = new BeingAdmin(this);
    m_pictures = new SessionPictures(this);
    m_search = new TranscriptSearch(&m_transcript, this);
    connect(m_pictures, &SessionPictures::snack, this, &SessionScreen::snack);
    connect(m_admin, &BeingAdmin::versionsReady, this, [this] { Q_EMIT dialogRequested(QStringLiteral("versions")); });
    // A wiped conversation has nothing left out any more.
    connect(&m_transcript, &QAbstractItemModel::modelReset, this, [this] {
        if (m_transcript.count() == 0)
            setOlderTurnsLeftOut(false);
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
    m_nudges->stop();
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

bool SessionScreen::canPropose() const
{
    return !isOwner() && (m_listedRole == QLatin1String("push") || m_info.role == QLatin1String("grantee"));
}

void SessionScreen::setInfo(BeingInfo info)
{
    m_info = std::move(info);
    Q_EMIT infoChanged();
}

QString SessionScreen::loadingText() const
{
    return m_wakeError.isEmpty() ? tr("Waking %1…").arg(m_beingId) : m_wakeError;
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

void SessionScreen::start()
{
    if (m_started)
        return;
    m_started = true;
    _wake();
    // Armed whatever the wake's outcome; a nudge only talks once the being is awake.
    m_nudges->start();
}

bool SessionScreen::send(const QString &text)
{
    // Not while the conversation is being wiped: the answer would land on an
    // emptied transcript.
    if (text.trimmed().isEmpty() || m_busy || m_waking || m_admin->changing())
        return false;
    _send(text);
    return true;
}

void SessionScreen::open(const QString &what)
{
    // With an empty `info` these would store an empty name or identity.
    static const QStringList needsAwake{QStringLiteral("edit"), QStringLiteral("model"), QStringLiteral("capsule"),
                                        QStringLiteral("versions")};
    if (m_waking && needsAwake.contains(what))
        return;
    if (what == QLatin1String("nudge")) {
        Q_EMIT dialogRequested(what);
    } else if (what == QLatin1String("versions")) {
        m_admin->openVersions();
    } else if (what == QLatin1String("share")) {
        auto shown = m_router->push(Route::Share, new ShareScreen(m_platform, m_node, m_beingId, m_router));
        Q_UNUSED(shown);
    } else if (what == QLatin1String("fork") || what == QLatin1String("capsule")) {
        if (!m_admin->changing())
            Q_EMIT dialogRequested(what);
    } else if (what == QLatin1String("model") || what == QLatin1String("edit") || what == QLatin1String("clear")) {
        // One change to the being at a time; the wipe never under a turn
        // whose answer would land on an emptied transcript.
        if (!m_admin->changing() && !(what == QLatin1String("clear") && m_busy))
            Q_EMIT dialogRequested(what);
    } else if (what == QLatin1String("assets")) {
        openAssets();
    }
}

void SessionScreen::copyText(quint64 key)
{
    const std::optional<ChatLine> line = m_transcript.line(key);
    if (line && !line->text.isEmpty() && m_platform.clipboard)
        m_platform.clipboard->setText(line->text);
}

void SessionScreen::back()
{
    _onBack();
    m_router->close(this);
}

void SessionScreen::_onBack()
{
    if (m_left)
        return;
    m_left = true;
    // Not awaited: the page goes at once; the task ends on its own.
    auto leaving = leaveQuietly(m_node, m_beingId);
    Q_UNUSED(leaving);
}

QCoro::Task<> SessionScreen::openAssets()
{
    QPointer self = this;
    auto *assets = new AssetsScreen(m_platform, m_node, m_beingId, isOwner(), title(), m_router);
    assets->setProposer(canPropose());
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
        setOlderTurnsLeftOut(woke.history.size() == kWakePageTurns);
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

void SessionScreen::setOlderTurnsLeftOut(bool on)
{
    if (m_olderTurnsLeftOut == on)
        return;
    m_olderTurnsLeftOut = on;
    Q_EMIT olderTurnsLeftOutChanged();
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

QCoro::Task<> SessionScreen::_refreshPending()
{
    if (!isOwner())
        co_return;
    QPointer self = this;
    auto listing = attempt(m_node.prList(m_beingId));
    const auto proposals = co_await listing;
    // A failure keeps the count as it was.
    if (self && proposals)
        setPendingCount(int(proposals->size()));
}

QCoro::Task<> SessionScreen::_afterAssets()
{
    QPointer self = this;
    auto reading = attempt(m_node.beingInfo(m_beingId));
    Outcome<BeingInfo> info = co_await reading;
    if (!self)
        co_return;
    if (info) // else the old view stays
        setInfo(std::move(*info));
    auto refresh = _refreshPending();
    co_await refresh;
}

// ---- the voice drawer ----

void SessionScreen::openVoice()
{
    if (m_waking || m_voicePanel)
        return;
    m_voicePanel = new VoicePanel(m_platform, m_node, m_beingId, title(), this, this);
    Q_EMIT voicePanelChanged();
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

} // namespace orvane
