#pragma once

#include "platform/platform.h"
#include "screens/router.h"
#include "services/account/orvane_identity.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

#include <chrono>

namespace orvane {

// Lending the device to the mesh: one switch starts or stops the storage
// peer, one keeps it to Wi-Fi, a slider sets the space it may fill, and a
// button throws away what it holds. While the peer runs the screen re-reads
// the held shards every few seconds.
//
// The peer itself belongs to the platform (PeerService); this screen only
// stores the settings the peer reads and asks it to start or stop. It follows
// the service's signals, so a peer that stops on its own (sign-out, the
// notification's stop button) shows as off here too.
class MeshBackupScreen : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(MeshBackupController)
    QML_UNCREATABLE("made by the settings screen")

    Q_PROPERTY(bool running READ running NOTIFY runningChanged)
    // Where the "Hold shards" switch stands: the wanted position while a
    // start or stop is under way, the peer's real state otherwise.
    Q_PROPERTY(bool switchOn READ switchOn NOTIFY runningChanged)
    Q_PROPERTY(bool switchEnabled READ switchEnabled NOTIFY runningChanged)
    Q_PROPERTY(bool toggling READ toggling NOTIFY runningChanged)
    // What the device holds, once: the count and the bytes of the shard
    // directory as the store counts it ("Holding 1 shard · 0.1 MB on this
    // computer"), "Off" when off and empty, and what is still kept when off.
    Q_PROPERTY(QString holdingLine READ holdingLine NOTIFY heldChanged)
    Q_PROPERTY(int held READ held NOTIFY heldChanged)
    Q_PROPERTY(qint64 heldBytes READ heldBytes NOTIFY heldChanged)
    // What the peer is doing, from its latest line ("" before it has said
    // anything or while it is off). Never a second count: the peer's own
    // "holding …" line becomes "Connected to the mesh".
    Q_PROPERTY(QString status READ status NOTIFY statusChanged)
    Q_PROPERTY(int maxMb READ maxMb NOTIFY capChanged)
    // maxMb clamped into the slider's range.
    Q_PROPERTY(int sliderMb READ sliderMb NOTIFY capChanged)
    Q_PROPERTY(QString capLine READ capLine NOTIFY capChanged)
    Q_PROPERTY(bool wifiOnly READ wifiOnly NOTIFY wifiChanged)
    // The Wi-Fi rule in the device's words: a phone's Wi-Fi against cellular
    // data, a computer's unmetered connections against metered ones.
    Q_PROPERTY(QString wifiTitle READ wifiTitle NOTIFY phoneFormChanged)
    Q_PROPERTY(QString wifiLine READ wifiLine NOTIFY phoneFormChanged)
    Q_PROPERTY(bool clearing READ clearing NOTIFY heldChanged)
    Q_PROPERTY(QString clearQuestion READ clearQuestion NOTIFY heldChanged)
    // Whether the texts speak of a phone (true on phone builds).
    Q_PROPERTY(bool phoneForm READ phoneForm WRITE setPhoneForm NOTIFY phoneFormChanged)
    Q_PROPERTY(QString introText READ introText NOTIFY phoneFormChanged)
    Q_PROPERTY(QString nodeUrl READ nodeUrl CONSTANT)

public:
    static constexpr int kSliderMinMb = 256;
    static constexpr int kSliderMaxMb = 10240;
    static constexpr int kSliderStepMb = 256;
    static constexpr qint64 kBytesPerMb = 1048576;

    static QString startFailedText();
    static QString unavailableText();
    // A byte count in megabytes for the screen: whole numbers from 10 MB,
    // one decimal below, "<0.1" for a few bytes.
    static QString megabytesText(qint64 bytes);
    // "1 shard", "4 shards".
    static QString shardsText(int count);

    MeshBackupScreen(Platform platform, OrvaneIdentity identity, QString nodeUrl, Router *router,
                     QObject *parent = nullptr);

    bool running() const { return m_running; }
    bool switchOn() const { return m_toggling ? m_wanted : m_running; }
    bool switchEnabled() const;
    bool toggling() const { return m_toggling; }
    QString holdingLine() const;
    int held() const { return m_held; }
    qint64 heldBytes() const { return m_heldBytes; }
    QString status() const;
    QString wifiTitle() const;
    QString wifiLine() const;
    int maxMb() const { return m_maxMb; }
    int sliderMb() const;
    QString capLine() const;
    bool wifiOnly() const { return m_wifiOnly; }
    bool clearing() const { return m_clearing; }
    QString clearQuestion() const;
    bool phoneForm() const { return m_phoneForm; }
    void setPhoneForm(bool on);
    QString introText() const;
    // "this phone" or "this computer".
    QString deviceWords() const;
    QString nodeUrl() const { return m_nodeUrl; }
    // Something is under way: the first read, a count, a deletion or a switch.
    bool busy() const { return !m_loaded || m_counting || m_clearing || m_toggling; }
    // The directory this identity's shards live in ("" if none can be named).
    QString shardDir() const { return m_shardDir; }

    // The "Hold shards" switch.
    Q_INVOKABLE void setHold(bool on);
    Q_INVOKABLE void setWifiOnly(bool on);
    // The slider while dragged: the cap line follows, nothing is stored.
    Q_INVOKABLE void previewCap(int mb);
    // The slider let go (or moved by key): snapped to the slider's steps and
    // stored in bytes.
    Q_INVOKABLE void commitCap(int mb);
    // Deletes the held shard files (after the view's confirmation).
    Q_INVOKABLE void clearHeld();
    Q_INVOKABLE void back();

    // How often the held shards are re-read while the peer runs.
    void setRefreshInterval(std::chrono::milliseconds interval);
    bool refreshActive() const { return m_poll.isActive(); }

Q_SIGNALS:
    void runningChanged();
    void heldChanged();
    void statusChanged();
    void capChanged();
    void wifiChanged();
    void phoneFormChanged();
    // Tests wait on these.
    void loadFinished();
    void toggleFinished(bool running);
    // A count of the held shards was applied.
    void heldCounted();
    void clearFinished(int removed);

private:
    QCoro::Task<> _load();
    QCoro::Task<> _toggle(bool on);
    QCoro::Task<> _countHeld();
    QCoro::Task<> _clear();
    QCoro::Task<> _storeWifi(bool on);
    QCoro::Task<> _storeCap(qint64 bytes);
    void refreshHeld();
    void followService();
    void setRunning(bool on);
    void setToggling(bool on, bool wanted = false);
    void startPolling();
    void stopPolling();

    Platform m_platform;
    OrvaneIdentity m_identity;
    QString m_nodeUrl;
    Router *m_router;
    QString m_peerId;
    QString m_shardDir;

    bool m_loaded = false;
    bool m_running = false;
    bool m_toggling = false;
    bool m_wanted = false;
    int m_held = 0;
    qint64 m_heldBytes = 0;
    QString m_status;
    int m_maxMb = 1024;
    bool m_wifiOnly = true;
    bool m_clearing = false;
    bool m_counting = false;
    bool m_countAgain = false;
    bool m_phoneForm;
    QTimer m_poll;
};

} // namespace orvane
