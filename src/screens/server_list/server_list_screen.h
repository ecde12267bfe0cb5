#pragma once

#include "platform/platform.h"
#include "screens/gadget_list.h"
#include "screens/router.h"
#include "services/mesh/node_probe.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

namespace orvane {

// One node in the server list.
struct ServerRow {
    Q_GADGET
    Q_PROPERTY(QString url MEMBER url)
    Q_PROPERTY(QString label MEMBER label)
    // Its published provenance checked out.
    Q_PROPERTY(bool verified MEMBER verified)
    // Region and city, as far as known.
    Q_PROPERTY(QString place MEMBER place)
    Q_PROPERTY(bool reachable MEMBER reachable)
    // The node in use now.
    Q_PROPERTY(bool current MEMBER current)
    Q_PROPERTY(QString pingText MEMBER pingText)
    Q_PROPERTY(bool pingFast MEMBER pingFast)
    Q_PROPERTY(bool hasLoad MEMBER hasLoad)
    Q_PROPERTY(double loadFraction MEMBER loadFraction)
    Q_PROPERTY(QString loadText MEMBER loadText)
    // "high" (above 80), "mid" (above 50) or "low".
    Q_PROPERTY(QString loadLevel MEMBER loadLevel)

public:
    QString url;
    QString label;
    bool verified = false;
    QString place;
    bool reachable = false;
    bool current = false;
    QString pingText;
    bool pingFast = false;
    bool hasLoad = false;
    double loadFraction = 0.0;
    QString loadText;
    QString loadLevel;
};

// What the server list calls to change the node: a URL to pin, or nothing
// for the client's own choice. Completes with the server URL the hub is on
// after its connection attempt (nothing when it cannot tell).
using PickCallback = std::function<QCoro::Task<std::optional<QString>>(std::optional<QString>)>;

// Every known node with its latency, load and place; the node in use and the
// maintainer-verified nodes are marked. The user pins one node or leaves the
// choice to the client (AUTO); the hub does the connecting through the pick
// callback.
class ServerListScreen : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(ServerListController)
    QML_UNCREATABLE("made by the hub")

    // "ping", "load" or "location".
    Q_PROPERTY(QString sortMode READ sortMode WRITE setSortMode NOTIFY rowsChanged)
    Q_PROPERTY(bool measuring READ measuring NOTIFY stateChanged)
    Q_PROPERTY(bool automatic READ automatic NOTIFY stateChanged)
    Q_PROPERTY(bool switching READ switching NOTIFY stateChanged)
    Q_PROPERTY(QString current READ current NOTIFY rowsChanged)
    Q_PROPERTY(QString autoText READ autoText NOTIFY stateChanged)
    // One row per probe, ranked.
    Q_PROPERTY(orvane::GadgetListModel *rows READ rowsModel CONSTANT)
    Q_PROPERTY(QString footerText READ footerText NOTIFY rowsChanged)

public:
    enum class SortMode { Ping, Load, Location };

    ServerListScreen(Platform platform, std::optional<QString> currentUrl, PickCallback pick, Router *router,
                     QObject *parent = nullptr);

    QString sortMode() const;
    void setSortMode(const QString &mode);
    bool measuring() const { return m_measuring; }
    bool automatic() const { return m_automatic; }
    bool switching() const { return m_switching; }
    QString current() const { return m_current.value_or(QString()); }
    QString autoText() const;
    QList<ServerRow> rows() const;
    GadgetListModel *rowsModel() { return &m_rowModel; }
    QString footerText() const;

    // ---- actions ----
    // Opening: reads the pin, checks provenance, measures; once only.
    Q_INVOKABLE void start();
    Q_INVOKABLE void remeasure();
    Q_INVOKABLE void pick(const QString &url);
    Q_INVOKABLE void toggleAuto();
    Q_INVOKABLE void back();

    // ---- the steps, awaitable ----
    QCoro::Task<> _initialLoad();
    QCoro::Task<> _refresh();
    QCoro::Task<> _pick(QString url);
    QCoro::Task<> _toggleAuto();

    // The probes in the order of the rows.
    static ProbeMap _ranked(ProbeMap probes, SortMode mode);
    static QString _shortLabel(const QString &url);

    // Who counts as verified (the provenance cache unless replaced; the
    // screenshot sample shows the badge without a network).
    void _setVerifiedTest(std::function<bool(const QString &)> verified);
    // Marks the screen as opened, for a sample drawn from preset probes.
    void _loadSample()
    {
        m_started = true;
        Q_EMIT rowsChanged();
    }

Q_SIGNALS:
    void stateChanged();
    void rowsChanged();

private:
    // The hub's pick callback; `switching` is cleared again when it throws.
    QCoro::Task<std::optional<QString>> callPick(std::optional<QString> url);
    void setMeasuring(bool on);
    void setSwitching(bool on);
    void setAutomatic(bool on);

    Platform m_platform;
    PickCallback m_pickCallback;
    Router *m_router;
    std::function<bool(const QString &)> m_verified;
    GadgetList<ServerRow> m_rowModel{this};

    bool m_started = false;
    SortMode m_sortMode = SortMode::Ping;
    bool m_measuring = false;
    bool m_automatic = true;
    std::optional<QString> m_current;
    bool m_switching = false;
    quint64 m_picks = 0; // the newest pick's number
};

} // namespace orvane
