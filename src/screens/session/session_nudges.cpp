/*
 * Wraps a NudgeService, which the constructor creates as its child, and turns that service's state
 * into what the header icon and the settings sheet show. The service's ticked, pausedByCap and
 * saveFailed signals are each re-emitted as changed. That makes QML read state, progress, badge
 * and tooltip again, all of which read the service's current config. Each user action (commit,
 * tap, long press, a typed message) goes to the service and then emits changed. Save failures
 * raise one error snack until a commit that the service accepts clears m_saveFailing.
 */
#include "session_nudges.h"

#include "session_screen.h"

#include "services/nudges/nudge_service.h"

namespace orvane {

QString SessionNudges::pausedText(qint64 cap)
{
    return tr("Nudges paused after %1 in a row — send a message OR tap the schedule icon to resume").arg(cap);
}

const QList<int> &SessionNudges::intervalChoices()
{
    static const QList<int> choices{1, 5, 15, 30, 60, 120, 240, 480, 720, 1440};
    return choices;
}

const QList<int> &SessionNudges::capChoices()
{
    // A cap of 0 means no limit: capLabel shows it as "unlimited", and badge leaves out the "/cap"
    // part.
    static const QList<int> choices{1, 3, 5, 10, 0};
    return choices;
}

QString SessionNudges::intervalLabel(int minutes)
{
    if (minutes == 1440)
        return tr("24h");
    // Whole hours under a day get an hour label: 120 gives "2h" and 60 gives "1h", while 90 falls
    // through to "90 min".
    if (minutes > 59 && minutes % 60 == 0 && minutes < 1440)
        return tr("%1h").arg(minutes / 60);
    return tr("%1 min").arg(minutes);
}

QString SessionNudges::capLabel(int cap)
{
    return cap == 0 ? QStringLiteral("unlimited") : QString::number(cap);
}

SessionNudges::SessionNudges(const QString &beingId, const Platform &platform, Fire fire, QObject *parent)
    : QObject(parent)
{
    m_service = new NudgeService(beingId, platform.preferences, platform.wakeLock, std::move(fire), this);
    connect(m_service, &NudgeService::ticked, this, &SessionNudges::changed);
    connect(m_service, &NudgeService::pausedByCap, this, [this] {
        Q_EMIT changed();
        // An ms of 0 leaves the notice up for the snack bar's own time.
        Q_EMIT snack(pausedText(m_service->config().maxConsecutive), 0, false);
    });
    connect(m_service, &NudgeService::saveFailed, this, [this](const QString &message) {
        Q_EMIT changed();
        // Every keystroke in the nudge text saves: say it once, not per key.
        if (m_saveFailing)
            return;
        m_saveFailing = true;
        Q_EMIT snack(tr("Couldn't save the nudge settings: %1").arg(SessionScreen::shortError(message)), 0, true);
    });
}

SessionNudges::~SessionNudges()
{
    stop();
}

void SessionNudges::start()
{
    m_service->start();
    Q_EMIT changed();
}

void SessionNudges::stop()
{
    m_service->stop();
}

void SessionNudges::noteUserMessage()
{
    m_service->noteUserMessage();
    Q_EMIT changed();
}

QString SessionNudges::state() const
{
    if (!m_service->config().enabled)
        return QStringLiteral("off");
    return m_service->isPaused() ? QStringLiteral("paused") : QStringLiteral("armed");
}

double SessionNudges::progress() const
{
    return m_service->progress();
}

QString SessionNudges::badge() const
{
    const NudgeConfig &config = m_service->config();
    if (!config.enabled)
        return {};
    // With no cap the badge is only the count, such as "3". With a cap of 5 and 3 sent in a row,
    // it reads "3/5".
    if (config.maxConsecutive == 0)
        return QString::number(m_service->sentInARow());
    return QStringLiteral("%1/%2").arg(m_service->sentInARow()).arg(config.maxConsecutive);
}

QString SessionNudges::tooltip() const
{
    const QString now = state();
    if (now == QLatin1String("off"))
        return tr("Nudge: off · tap = settings · long-press = turn on");
    if (now == QLatin1String("paused"))
        return tr("Nudge: paused · tap = resume · long-press = turn off");
    return tr("Nudge: armed · tap = settings · long-press = turn off");
}

NudgeChoice SessionNudges::settings() const
{
    const NudgeConfig &config = m_service->config();
    return NudgeChoice{config.enabled, int(config.intervalMinutes), int(config.maxConsecutive), config.text};
}

void SessionNudges::commit(bool enabled, int intervalMinutes, int maxConsecutive, const QString &text)
{
    const QString trimmed = text.trimmed();
    // A blank or whitespace-only text falls back to the default text, so clearing the field never
    // stores an empty nudge.
    NudgeConfig config{enabled, intervalMinutes, maxConsecutive,
                       trimmed.isEmpty() ? NudgeConfig::defaultText() : trimmed};
    // Only an update that the service accepts clears the flag, so a later failure shows its snack
    // again.
    if (m_service->updateConfig(std::move(config)))
        m_saveFailing = false;
    Q_EMIT changed();
}

void SessionNudges::tapped()
{
    // A paused nudge resumes on tap instead of opening the settings, as the paused tooltip says.
    if (m_service->isPaused()) {
        m_service->resume();
        Q_EMIT changed();
        return;
    }
    Q_EMIT settingsRequested();
}

void SessionNudges::longPressed()
{
    // The new config is the current one with enabled negated. The result of the save is not
    // checked here; a failure arrives through saveFailed.
    m_service->updateConfig(m_service->config().withEnabled(!m_service->config().enabled));
    Q_EMIT changed();
}

} // namespace orvane
