#pragma once

#include "platform/preference_store.h"
#include "platform/wake_lock.h"
#include "services/nudges/wake_holds.h"

#include <QCoro/QCoroTask>
#include <QDeadlineTimer>
#include <QObject>
#include <QString>
#include <QTimer>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <functional>
#include <optional>

namespace orvane {

// One being's idle-nudge settings.
struct NudgeConfig {
    bool enabled = false;
    qint64 intervalMinutes = 15;
    qint64 maxConsecutive = 3; // 0 = no cap
    QString text = defaultText();

    static QString defaultText(); // "[NUDGE] (idle check — anything on your mind, or stay silent)"
    // Reads the stored form leniently: a member of the wrong type gives its default.
    static NudgeConfig fromMap(const nlohmann::json &map);
    // Keys in the order enabled, intervalMinutes, maxConsecutive, text.
    nlohmann::ordered_json toMap() const;
    NudgeConfig withEnabled(bool on) const;
    bool operator==(const NudgeConfig &) const = default;
};

// The settings of each being under "nudge." + being id in the preference store.
struct NudgeStore {
    static QString keyFor(const QString &beingId);
    // Never throws: nothing stored, or anything unreadable, gives the defaults.
    static NudgeConfig load(const PreferenceStorePtr &prefs, const QString &beingId);
    // May throw StoreError.
    static void save(const PreferenceStorePtr &prefs, const QString &beingId, const NudgeConfig &config);
};

// The idle timer of one open conversation: after the set number of quiet
// minutes it runs a nudge turn, counts the nudges sent in a row and pauses
// itself at the cap. While armed it keeps the screen on. Everything runs on
// the UI thread; the service is a child of its screen.
class NudgeService : public QObject {
    Q_OBJECT
public:
    // Runs one nudge turn; completes when the turn is over. Failures it throws are swallowed.
    using Fire = std::function<QCoro::Task<>(QString text)>;

    // Loads the stored settings at once (so nothing set later can be overwritten by a late load).
    NudgeService(QString beingId, PreferenceStorePtr prefs, WakeLockPtr wakeLock, Fire onFire,
                 QObject *parent = nullptr);
    ~NudgeService() override; // as stop()

    void start(); // count 0, not paused, arm
    // Keeps `config` in memory and re-arms even when saving fails; then emits saveFailed(message) and returns false.
    bool updateConfig(NudgeConfig config);
    void noteUserMessage();
    void resume();
    // Final: after stop nothing re-arms, no callback runs, the wake hold is gone.
    void stop();

    // The share of the current interval that has passed, 0.0 to 1.0.
    double progress() const;
    const NudgeConfig &config() const { return m_config; }
    int sentInARow() const { return m_sent; }
    bool isPaused() const { return m_paused; }
    bool isArmed() const { return m_fireTimer.isActive(); }
    bool isStopped() const { return m_stopped; }
    // Milliseconds until the next nudge on the monotonic clock, or -1 when none is due.
    qint64 remainingMs() const { return m_nextFire ? std::max<qint64>(m_nextFire->remainingTime(), 0) : -1; }

    // Tests: the length of one "minute" (default 60000 ms). A "second" of the
    // tick and of progress() is a sixtieth of it.
    void setMinuteMs(int ms);

Q_SIGNALS:
    void ticked();      // every second while armed and after every (re)arm; the owner redraws
    void pausedByCap(); // the cap paused the service
    void saveFailed(QString message);

private:
    void arm();
    void disarm();
    void holdWake(bool on);
    QCoro::Task<> fire();
    qint64 secondMs() const;

    QString m_beingId;
    PreferenceStorePtr m_prefs;
    WakeHolds m_holds;
    WakeHolds::Hold m_hold;
    Fire m_onFire;
    NudgeConfig m_config;
    int m_sent = 0;
    bool m_paused = false;
    bool m_firing = false;
    bool m_stopped = false;
    QTimer m_fireTimer;
    QTimer m_tickTimer;
    // When the fire timer is due, on the monotonic clock: a wall clock that
    // jumps (time zone, NTP, the user's settings) must not move the ring.
    std::optional<QDeadlineTimer> m_nextFire;
    int m_minuteMs = 60'000;
};

} // namespace orvane
