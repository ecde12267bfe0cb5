#include "nudge_service.h"
#include "services/node/json_intake.h"

#include <QPointer>

#include <algorithm>
#include <climits>
#include <limits>

namespace orvane {

QString NudgeConfig::defaultText()
{
    return QStringLiteral("[NUDGE] (idle check — anything on your mind, or stay silent)");
}

namespace {

// An integer member that fits in 64 bits, else nothing: an unsigned value past
// the signed range would wrap to a negative interval.
std::optional<qint64> nudgeInteger(const nlohmann::json &map, const char *key)
{
    const auto it = map.find(key);
    if (it == map.end() || !it->is_number_integer())
        return std::nullopt;
    if (it->is_number_unsigned() && it->get<quint64>() > quint64(std::numeric_limits<qint64>::max()))
        return std::nullopt;
    return it->get<qint64>();
}

} // namespace

NudgeConfig NudgeConfig::fromMap(const nlohmann::json &map)
{
    NudgeConfig config;
    if (!map.is_object())
        return config;
    const auto enabled = map.find("enabled");
    config.enabled = enabled != map.end() && enabled->is_boolean() && enabled->get<bool>();
    config.intervalMinutes = nudgeInteger(map, "intervalMinutes").value_or(config.intervalMinutes);
    config.maxConsecutive = nudgeInteger(map, "maxConsecutive").value_or(config.maxConsecutive);
    const auto text = map.find("text");
    if (text != map.end() && text->is_string()) {
        const QString value = QString::fromStdString(text->get<std::string>());
        if (!value.trimmed().isEmpty())
            config.text = value;
    }
    return config;
}

nlohmann::ordered_json NudgeConfig::toMap() const
{
    nlohmann::ordered_json map = nlohmann::ordered_json::object();
    map["enabled"] = enabled;
    map["intervalMinutes"] = intervalMinutes;
    map["maxConsecutive"] = maxConsecutive;
    map["text"] = text.toStdString();
    return map;
}

NudgeConfig NudgeConfig::withEnabled(bool on) const
{
    NudgeConfig copy = *this;
    copy.enabled = on;
    return copy;
}

QString NudgeStore::keyFor(const QString &beingId)
{
    return QStringLiteral("nudge.") + beingId;
}

NudgeConfig NudgeStore::load(const PreferenceStorePtr &prefs, const QString &beingId)
{
    if (!prefs)
        return {};
    try {
        const auto stored = prefs->getString(keyFor(beingId));
        if (!stored)
            return {};
        const auto map = tryParseOutsideJsonUnordered(stored->toStdString());
        if (!map || !map->is_object())
            return {};
        return NudgeConfig::fromMap(*map);
    } catch (const std::exception &) {
        // A store that cannot be read is the same as nothing stored: a nudge
        // setting is never worth failing a conversation for.
        return {};
    }
}

void NudgeStore::save(const PreferenceStorePtr &prefs, const QString &beingId, const NudgeConfig &config)
{
    if (!prefs)
        throw StoreError(QStringLiteral("No preference store"));
    const std::string text = config.toMap().dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    prefs->setString(keyFor(beingId), QString::fromStdString(text));
}

NudgeService::NudgeService(QString beingId, PreferenceStorePtr prefs, WakeLockPtr wakeLock, Fire onFire,
                           QObject *parent)
    : QObject(parent), m_beingId(std::move(beingId)), m_prefs(std::move(prefs)),
      m_holds(WakeHolds::of(std::move(wakeLock))), m_onFire(std::move(onFire))
{
    m_config = NudgeStore::load(m_prefs, m_beingId);
    m_fireTimer.setSingleShot(true);
    // The interval is a promise to the user; a coarse timer may fire early.
    m_fireTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_fireTimer, &QTimer::timeout, this, [this] { fire(); });
    connect(&m_tickTimer, &QTimer::timeout, this, &NudgeService::ticked);
}

NudgeService::~NudgeService()
{
    stop();
}

void NudgeService::setMinuteMs(int ms)
{
    m_minuteMs = std::max(ms, 1);
}

qint64 NudgeService::secondMs() const
{
    return std::max<qint64>(m_minuteMs / 60, 1);
}

void NudgeService::start()
{
    m_sent = 0;
    m_paused = false;
    arm();
}

bool NudgeService::updateConfig(NudgeConfig config)
{
    m_config = std::move(config);
    std::optional<QString> failure;
    try {
        NudgeStore::save(m_prefs, m_beingId, m_config);
    } catch (const StoreError &e) {
        failure = e.message();
    } catch (const std::exception &e) {
        failure = QString::fromUtf8(e.what());
    }
    // The settings the user just chose apply now, saved or not: the screen
    // reports the failed save, it does not undo the change.
    arm();
    if (failure) {
        Q_EMIT saveFailed(*failure);
        return false;
    }
    return true;
}

void NudgeService::noteUserMessage()
{
    m_sent = 0;
    m_paused = false;
    arm();
}

void NudgeService::resume()
{
    m_sent = 0;
    m_paused = false;
    arm();
    if (!m_stopped)
        Q_EMIT ticked();
}

void NudgeService::stop()
{
    m_stopped = true;
    disarm();
}

void NudgeService::disarm()
{
    m_fireTimer.stop();
    m_tickTimer.stop();
    m_nextFire.reset();
    holdWake(false);
}

void NudgeService::holdWake(bool on)
{
    if (on == m_hold.held())
        return;
    try {
        if (on)
            m_hold = m_holds.take();
        else
            m_hold.release();
    } catch (...) {
        // The screen staying on is a comfort, never a reason to fail.
    }
}

void NudgeService::arm()
{
    disarm();
    if (m_stopped)
        return;
    if (m_config.enabled && !m_paused) {
        const qint64 minutes = std::clamp<qint64>(m_config.intervalMinutes, 1, 1440);
        const qint64 ms = std::min<qint64>(minutes * m_minuteMs, INT_MAX);
        m_nextFire = QDeadlineTimer(ms, Qt::PreciseTimer);
        m_fireTimer.start(int(ms));
        m_tickTimer.start(int(secondMs()));
        holdWake(true);
    }
    Q_EMIT ticked();
}

QCoro::Task<> NudgeService::fire()
{
    if (m_firing || m_stopped)
        co_return;
    m_firing = true;
    QPointer<NudgeService> self(this);
    // One reading serves the whole firing: a change of settings while the
    // turn runs applies from the next nudge on.
    const qint64 cap = m_config.maxConsecutive;
    const QString text = m_config.text;

    if (cap >= 1 && m_sent >= cap) {
        m_paused = true;
        disarm();
        m_firing = false;
        Q_EMIT pausedByCap();
        co_return;
    }
    ++m_sent;
    if (m_onFire) {
        // The callback is copied into this frame: a coroutine lambda keeps its
        // captures in the closure, which must outlive the turn even if the
        // service goes first.
        Fire onFire = m_onFire;
        try {
            auto turn = onFire(text);
            co_await turn;
        } catch (...) {
            // A failed turn counts like a sent one; the owner has reported it.
        }
    }
    if (!self)
        co_return;
    m_firing = false;
    if (m_stopped)
        co_return;
    if (cap >= 1 && m_sent >= cap) {
        m_paused = true;
        disarm();
        Q_EMIT pausedByCap();
    } else {
        // A full interval from the end of the turn, not from when it began.
        arm();
    }
}

double NudgeService::progress() const
{
    if (!m_nextFire || !m_config.enabled || m_paused)
        return 0.0;
    const double total = double(m_config.intervalMinutes) * 60.0;
    if (total <= 0.0)
        return 0.0;
    const qint64 remainingMs = std::max<qint64>(m_nextFire->remainingTime(), 0);
    const double remaining = std::clamp(double(remainingMs / secondMs()), 0.0, total);
    return std::clamp((total - remaining) / total, 0.0, 1.0);
}

} // namespace orvane
