/*
 * Backs the screen that lends the device's storage to the mesh, turning its switch, slider and
 * buttons into stored peer settings and start or stop requests on the platform's PeerService. The
 * constructor names the shard directory, follows the service's signals and starts _load, which
 * reads the stored cap and Wi-Fi rule and then runs the first count of held shards. Every
 * coroutine holds a QPointer to itself and only touches members after checking it, because the
 * screen can be closed while a preference write, a peer start or a disk job is awaited. Counting
 * and the deletion check run on worker threads with copied strings; m_counting, m_clearing and
 * m_countAgain merge overlapping count requests into one follow-up count.
 */
#include "mesh_backup_screen.h"

#include "services/peer/shard_store.h"

#include "services/peer/peer_config.h"
#include "services/peer/peer_core.h"
#include "vault/shard.h"

#include <QCoro/QCoroFuture>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cmath>
#include <limits>

namespace orvane {

namespace {

constexpr std::chrono::milliseconds kRefreshInterval = std::chrono::seconds(5);

#if defined(Q_OS_ANDROID) || defined(Q_OS_IOS)
// Only sets the starting value of m_phoneForm; setPhoneForm can change it later.
constexpr bool kPhoneBuild = true;
#else
constexpr bool kPhoneBuild = false;
#endif

// The held shards of a directory; nothing for a directory that cannot be named.
vault::HeldShards countIn(const QString &dir)
{
    if (dir.isEmpty())
        return {};
    return vault::countHeldShards(dir);
}

// Whether the shard files of `dir` may be deleted: it must be
// documents/orvane-peer/{id} itself and not a link to somewhere else, as a
// directory reached through a link would let the deletion reach files the
// peer never wrote. The deletion then takes only plain entries whose name
// ends in ".shard"; a link of that name is removed itself, never what it
// points to, and subdirectories are left alone.
bool mayRemoveShardsIn(const QString &documentsDir, const QString &dir)
{
    if (dir.isEmpty())
        return false;
    const QString documents = QDir(documentsDir).canonicalPath();
    const QFileInfo info(dir);
    if (documents.isEmpty() || !info.isDir() || info.isSymLink())
        return false;
    // canonicalPath gives an empty string for a directory that does not exist, so a missing
    // documents folder refuses the deletion. For example, documents "/home/a/Documents" and a
    // directory named "x" pass only if the directory resolves exactly to
    // "/home/a/Documents/orvane-peer/x".
    return info.canonicalFilePath() == documents + QStringLiteral("/orvane-peer/") + info.fileName();
}

} // namespace

QString MeshBackupScreen::startFailedText()
{
    return tr("Couldn't start the peer — Android wouldn't allow it without the permissions");
}

QString MeshBackupScreen::unavailableText()
{
    return tr("The storage peer isn't available in this build");
}

// Worked values: 40000 bytes is about 0.038 MB and gives "<0.1"; 1572864 bytes gives "1.5";
// 11010048 bytes (10.5 MB) becomes 11, because 0.5 is added before the cast truncates.
QString MeshBackupScreen::megabytesText(qint64 bytes)
{
    if (bytes <= 0)
        return QStringLiteral("0");
    const double mb = double(bytes) / double(kBytesPerMb);
    if (mb < 0.05)
        return QStringLiteral("<0.1");
    if (mb < 10)
        return QString::number(mb, 'f', 1);
    return QString::number(qint64(mb + 0.5));
}

MeshBackupScreen::MeshBackupScreen(Platform platform, OrvaneIdentity identity, QString nodeUrl, Router *router,
                                   QObject *parent)
    : QObject(parent), m_platform(std::move(platform)), m_identity(std::move(identity)), m_nodeUrl(std::move(nodeUrl)),
      m_router(router), m_phoneForm(kPhoneBuild)
{
    m_peerId = PeerCore::localPeerId(m_identity.pubHex());
    if (m_platform.paths) {
        try {
            // The documents path is read only when the platform has a paths object; otherwise
            // m_shardDir stays empty, countIn reports nothing and mayRemoveShardsIn refuses.
            m_shardDir = vault::shardDir(m_platform.paths->documentsDir(), m_peerId);
        } catch (const std::invalid_argument &) {
            // No directory can be named for this id: the screen shows nothing held.
        }
    }
    m_poll.setInterval(kRefreshInterval);
    // The poll also asks the service whether it is running, so the shown state catches up even if
    // a runningChanged signal was not seen.
    connect(&m_poll, &QTimer::timeout, this, [this] {
        if (m_platform.peerService)
            setRunning(m_platform.peerService->isRunning());
        refreshHeld();
    });
    followService();
    _load();
}

void MeshBackupScreen::followService()
{
    PeerService *service = m_platform.peerService.get();
    if (!service)
        return;
    // Written directly rather than through setRunning, so no polling starts here; _load starts the
    // timer once the settings are read.
    m_running = service->isRunning();
    m_status = service->status();
    connect(service, &PeerService::runningChanged, this, [this, service] { setRunning(service->isRunning()); });
    connect(service, &PeerService::statusChanged, this, [this, service] {
        if (service->status() == m_status)
            return;
        m_status = service->status();
        Q_EMIT statusChanged();
    });
    // Only whether the switch may be used changes.
    connect(service, &PeerService::changingChanged, this, &MeshBackupScreen::runningChanged);
}

QCoro::Task<> MeshBackupScreen::_load()
{
    QPointer self = this;
    PreferenceStorePtr prefs = m_platform.preferences;
    qint64 cap = PeerConfig::kDefaultMaxBytes;
    bool wifi = true;
    if (prefs) {
        auto readCap = PeerConfig::maxBytes(prefs);
        cap = co_await readCap;
        auto readWifi = PeerConfig::wifiOnly(prefs);
        wifi = co_await readWifi;
    }
    if (!self)
        co_return;
    // Rounded to whole megabytes; a cap of a few bytes still shows as what it is.
    m_maxMb = int(std::min<qint64>((cap + kBytesPerMb / 2) / kBytesPerMb, std::numeric_limits<int>::max()));
    m_wifiOnly = wifi;
    m_loaded = true;
    Q_EMIT capChanged();
    Q_EMIT wifiChanged();
    // The peer may already be running when the screen opens; without this the held count would be
    // read once and never refreshed.
    if (m_running)
        startPolling();
    refreshHeld();
    Q_EMIT loadFinished();
}

bool MeshBackupScreen::switchEnabled() const
{
    if (m_toggling)
        return false;
    // The switch is locked both while this screen's own start or stop is awaited and while the
    // service reports it is changing state for any other reason.
    return !m_platform.peerService || !m_platform.peerService->isChanging();
}

QString MeshBackupScreen::shardsText(int count)
{
    return count == 1 ? tr("1 shard") : tr("%1 shards").arg(count);
}

QString MeshBackupScreen::deviceWords() const
{
    return m_phoneForm ? tr("this phone") : tr("this computer");
}

QString MeshBackupScreen::holdingLine() const
{
    if (m_running)
        return tr("Holding %1 · %2 MB on %3").arg(shardsText(m_held), megabytesText(m_heldBytes), deviceWords());
    if (m_held == 0)
        return tr("Off");
    // Off, but what lies on disk is still told.
    return tr("Off · %1 (%2 MB) still on %3").arg(shardsText(m_held), megabytesText(m_heldBytes), deviceWords());
}

QString MeshBackupScreen::status() const
{
    if (!m_running)
        return {};
    // Only "holding" and "waiting for Wi-Fi" notes are reworded; any other line from the peer is
    // shown as it was received.
    switch (PeerCore::noteKind(m_status)) {
    case PeerCore::Note::Holding:
        return tr("Connected to the mesh");
    case PeerCore::Note::WaitingForWifi:
        return m_phoneForm ? tr("Waiting for Wi-Fi") : tr("Waiting for an unmetered connection");
    case PeerCore::Note::Other:
        break;
    }
    return m_status;
}

QString MeshBackupScreen::wifiTitle() const
{
    return m_phoneForm ? tr("WiFi only") : tr("Only on unmetered connections");
}

QString MeshBackupScreen::wifiLine() const
{
    return m_phoneForm ? tr("Never touch shards over cellular data")
                       : tr("Pauses while this computer is on a metered link, such as a phone's hotspot");
}

int MeshBackupScreen::sliderMb() const
{
    return std::clamp(m_maxMb, kSliderMinMb, kSliderMaxMb);
}

QString MeshBackupScreen::capLine() const
{
    return tr("%1 MB — refuses new shards past this").arg(m_maxMb);
}

QString MeshBackupScreen::clearQuestion() const
{
    return tr("Delete the %1 %2 holds (%3 MB)? The mesh places them elsewhere.")
        .arg(shardsText(m_held), deviceWords(), megabytesText(m_heldBytes));
}

void MeshBackupScreen::setPhoneForm(bool on)
{
    if (on == m_phoneForm)
        return;
    m_phoneForm = on;
    Q_EMIT phoneFormChanged();
    // holdingLine, clearQuestion and status all include the device words, so their notifications
    // fire together with phoneFormChanged.
    Q_EMIT heldChanged();
    Q_EMIT statusChanged();
}

QString MeshBackupScreen::introText() const
{
    if (m_phoneForm)
        return tr("Lend this phone to the swarm as opportunistic storage. When you have WiFi the peer slips in a few "
                  "encrypted shards, returns them on request, then idles. App lock must be on so the background can "
                  "unlock — when off, the peer only runs while ORVANE is open. The mesh replicates so your phone going "
                  "dark is fine.");
    // A computer has no background service that outlives the app; the
    // command-line peer is the way to keep holding shards.
    return tr(
        "Lend this computer to the swarm as opportunistic storage. On an unmetered connection the peer slips in a few "
        "encrypted shards, returns them on request, then idles. On a computer the peer runs while ORVANE is open "
        "and signed in; to keep holding shards with the app closed, run “orvane-cli peer run” (see the README). "
        "The mesh replicates so this computer going dark is fine.");
}

void MeshBackupScreen::setRunning(bool on)
{
    if (on == m_running)
        return;
    m_running = on;
    // The timer runs exactly while the peer is shown as running, so an off peer causes no disk
    // reads.
    if (on)
        startPolling();
    else
        stopPolling();
    Q_EMIT runningChanged();
    // holdingLine depends on m_running, which is why heldChanged fires here even though the count
    // did not change.
    Q_EMIT heldChanged();
    Q_EMIT statusChanged();
}

void MeshBackupScreen::setToggling(bool on, bool wanted)
{
    m_toggling = on;
    m_wanted = wanted;
    // switchOn, switchEnabled and toggling all notify through runningChanged, so one signal
    // refreshes the whole switch.
    Q_EMIT runningChanged();
}

void MeshBackupScreen::startPolling()
{
    m_poll.start();
}

void MeshBackupScreen::stopPolling()
{
    m_poll.stop();
}

void MeshBackupScreen::setRefreshInterval(std::chrono::milliseconds interval)
{
    m_poll.setInterval(interval);
}

void MeshBackupScreen::setHold(bool on)
{
    // Ignores a repeated press while a change is under way and a request for the state the peer is
    // already in.
    if (!switchEnabled() || on == m_running)
        return;
    _toggle(on);
}

QCoro::Task<> MeshBackupScreen::_toggle(bool on)
{
    QPointer self = this;
    // What the steps after a wait need, kept here: the settings must end
    // consistent even if the screen closes while the peer starts.
    Router *router = m_router;
    PreferenceStorePtr prefs = m_platform.preferences;
    PeerServicePtr service = m_platform.peerService;
    setToggling(true, on);

    if (!on) {
        if (prefs) {
            // The preference is turned off before the stop is attempted and is not restored if the
            // stop fails, so the stored setting reads off either way.
            auto disable = PeerConfig::setEnabled(prefs, false);
            co_await disable;
        }
        bool stopped = true;
        if (service) {
            auto stopping = service->stop();
            stopped = co_await stopping;
        }
        // Uses the router copied before the wait, so the failure toast still appears if the screen
        // has gone.
        if (!stopped && router)
            router->toast(tr("Couldn't stop the peer"), true);
        if (!self)
            co_return;
        stopPolling();
        // Taken from the service rather than from `stopped`: a failed stop leaves the switch
        // showing the peer as on.
        setRunning(service && service->isRunning());
        setToggling(false);
        Q_EMIT toggleFinished(m_running);
        co_return;
    }

    if (prefs) {
        // The node URL and peer id are stored before the start, so the peer has them to read when
        // it starts.
        auto save = PeerConfig::save(prefs, m_nodeUrl, m_peerId);
        co_await save;
        auto enable = PeerConfig::setEnabled(prefs, true);
        co_await enable;
    }
    bool started = false;
    QString failure;
    if (service) {
        auto starting = service->start();
        started = co_await starting;
        // A start that reports success but leaves the service not running counts as a failure.
        started = started && service->isRunning();
        if (!started) {
            failure = service->startError();
            if (failure.isEmpty()) {
                // Only a phone refuses for want of a permission; elsewhere the
                // peer's own reason (or a plain one) is the truth.
                auto asking = service->permissionStatus();
                const PeerService::Permissions granted = co_await asking;
                failure =
                    !granted.batteryExempt || !granted.notification ? startFailedText() : tr("Couldn't start the peer");
            }
        }
    } else {
        failure = unavailableText();
    }
    if (!started) {
        // Turns the enable flag written above back off, so a failed start is not retried from the
        // stored settings.
        if (prefs) {
            auto disable = PeerConfig::setEnabled(prefs, false);
            co_await disable;
        }
        if (router)
            router->toast(failure, true);
    }
    if (!self)
        co_return;
    setRunning(started);
    setToggling(false);
    if (started)
        refreshHeld();
    Q_EMIT toggleFinished(started);
}

void MeshBackupScreen::setWifiOnly(bool on)
{
    _storeWifi(on);
}

QCoro::Task<> MeshBackupScreen::_storeWifi(bool on)
{
    QPointer self = this;
    if (PreferenceStorePtr prefs = m_platform.preferences) {
        auto store = PeerConfig::setWifiOnly(prefs, on);
        co_await store;
    }
    if (!self)
        co_return;
    // The local value changes only after the store finishes; a second call with the same value
    // emits nothing.
    if (on == m_wifiOnly)
        co_return;
    m_wifiOnly = on;
    Q_EMIT wifiChanged();
}

void MeshBackupScreen::previewCap(int mb)
{
    if (mb == m_maxMb)
        return;
    m_maxMb = mb;
    Q_EMIT capChanged();
}

void MeshBackupScreen::commitCap(int mb)
{
    // Rounds to the nearest slider step. Examples: 1000 gives (1000 - 256) / 256 = 2.9, which
    // rounds to 3, so 1024 is stored; 100 gives -0.6, which rounds to -1 and is clamped to 256;
    // 20000 is clamped to 10240.
    const int steps = int(std::lround(double(mb - kSliderMinMb) / kSliderStepMb));
    const int snapped = std::clamp(kSliderMinMb + steps * kSliderStepMb, kSliderMinMb, kSliderMaxMb);
    previewCap(snapped);
    // In 64 bits: 2048 MB and more do not fit an int.
    _storeCap(qint64(snapped) * kBytesPerMb);
}

QCoro::Task<> MeshBackupScreen::_storeCap(qint64 bytes)
{
    // Touches no members after the wait, so unlike the other tasks it needs no QPointer check.
    if (PreferenceStorePtr prefs = m_platform.preferences) {
        auto store = PeerConfig::setMaxBytes(prefs, bytes);
        co_await store;
    }
}

void MeshBackupScreen::refreshHeld()
{
    // While a count or a deletion is under way, the request is only remembered; the running task
    // starts one more count when it finishes, however many requests came in.
    if (m_counting || m_clearing) {
        m_countAgain = true;
        return;
    }
    _countHeld();
}

QCoro::Task<> MeshBackupScreen::_countHeld()
{
    QPointer self = this;
    m_counting = true;
    m_countAgain = false;
    const QString dir = m_shardDir;
    // The directory is copied into the lambda so the worker thread never reads the member.
    auto counting = QtConcurrent::run([dir] { return countIn(dir); });
    const vault::HeldShards held = co_await counting;
    if (!self)
        co_return;
    m_counting = false;
    m_held = held.count;
    m_heldBytes = held.bytes;
    Q_EMIT heldChanged();
    Q_EMIT heldCounted();
    if (m_countAgain)
        refreshHeld();
}

void MeshBackupScreen::clearHeld()
{
    if (m_clearing)
        return;
    _clear();
}

QCoro::Task<> MeshBackupScreen::_clear()
{
    QPointer self = this;
    Router *router = m_router;
    m_clearing = true;
    Q_EMIT heldChanged();
    const QString documents = m_platform.paths ? m_platform.paths->documentsDir() : QString();
    const QString dir = m_shardDir;
    auto checking = QtConcurrent::run([documents, dir] { return mayRemoveShardsIn(documents, dir); });
    int removed = 0;
    // When the check refuses, nothing is removed and the toast reports 0 shards.
    if (co_await checking) {
        // Through the folder's shard store, so that a peer or a hint of this
        // app working on it stops counting what went.
        auto removing = ShardStore::at(dir)->clear();
        removed = (co_await removing).count;
    }
    if (router)
        router->toast(tr("Deleted %1").arg(shardsText(removed)));
    if (!self)
        co_return;
    m_clearing = false;
    Q_EMIT heldChanged();
    // Any count asked for during the deletion is dropped here because the count started just below
    // replaces it.
    m_countAgain = false;
    refreshHeld();
    Q_EMIT clearFinished(removed);
}

void MeshBackupScreen::back()
{
    if (m_router)
        m_router->close(this);
}

} // namespace orvane
