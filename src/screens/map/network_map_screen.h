#pragma once

#include "screens/router.h"
#include "services/mesh/mesh_map.h"

#include <QColor>
#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

#include <chrono>

namespace orvane {

// The live network on a world map: every known node's map points as pins,
// counts of each kind and a card for the selected pin. Reloads every
// 30 seconds while open; a tick that comes while a load still runs is
// skipped, so answers of two rounds never mix.
class NetworkMapScreen : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(NetworkMapController)
    QML_UNCREATABLE("made by the hub")

    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
    // The last load reached no node at all: the panel says so instead of
    // showing an empty world as if the network were empty.
    Q_PROPERTY(bool noAnswer READ noAnswer NOTIFY pointsChanged)
    Q_PROPERTY(QString noAnswerTitle READ noAnswerTitle CONSTANT)
    Q_PROPERTY(QString noAnswerLine READ noAnswerLine CONSTANT)
    Q_PROPERTY(int pointCount READ pointCount NOTIFY pointsChanged)
    Q_PROPERTY(QString accessText READ accessText NOTIFY pointsChanged)
    Q_PROPERTY(QString storageText READ storageText NOTIFY pointsChanged)
    Q_PROPERTY(QString peerText READ peerText NOTIFY pointsChanged)
    // -1 when nothing is selected.
    Q_PROPERTY(int selected READ selected NOTIFY selectionChanged)
    Q_PROPERTY(bool hasSelection READ hasSelection NOTIFY selectionChanged)
    Q_PROPERTY(QString selectedKindLabel READ selectedKindLabel NOTIFY selectionChanged)
    Q_PROPERTY(QColor selectedColor READ selectedColor NOTIFY selectionChanged)
    Q_PROPERTY(QString selectedLabel READ selectedLabel NOTIFY selectionChanged)
    Q_PROPERTY(QString selectedCity READ selectedCity NOTIFY selectionChanged)
    Q_PROPERTY(QString selectedCoordinates READ selectedCoordinates NOTIFY selectionChanged)
    Q_PROPERTY(bool selectedPublic READ selectedPublic NOTIFY selectionChanged)

public:
    static constexpr std::chrono::milliseconds kReloadInterval = std::chrono::seconds(30);

    static QColor colorFor(MapPoint::Kind kind);
    static QString kindLabel(MapPoint::Kind kind);

    explicit NetworkMapScreen(Router *router, QObject *parent = nullptr);

    bool loading() const { return m_loading; }
    bool noAnswer() const { return m_loaded && m_answered == 0; }
    static QString noAnswerTitle();
    static QString noAnswerLine();
    int pointCount() const { return int(m_points.size()); }
    int accessCount() const { return m_access; }
    int storageCount() const { return m_storage; }
    int peerCount() const { return m_peers; }
    QString accessText() const;
    QString storageText() const;
    QString peerText() const;
    int selected() const { return m_selected; }
    bool hasSelection() const { return m_selected >= 0; }
    QString selectedKindLabel() const;
    QColor selectedColor() const;
    QString selectedLabel() const;
    QString selectedCity() const;
    QString selectedCoordinates() const;
    bool selectedPublic() const;

    const QList<MapPoint> &points() const { return m_points; }

    // Starts the first load and the reload timer (the view calls it once it
    // is shown; tests call it themselves).
    Q_INVOKABLE void start();
    // Selects the point at `index` of points(); any other index clears.
    Q_INVOKABLE void select(int index);
    Q_INVOKABLE void clearSelection() { select(-1); }
    Q_INVOKABLE void back();
    // A load now, unless one is running (then nothing happens).
    Q_INVOKABLE void reload();

    bool loadRunning() const { return m_running; }
    bool reloadActive() const { return m_timer.isActive(); }
    void setReloadInterval(std::chrono::milliseconds interval) { m_timer.setInterval(interval); }
    // Loads that were started, and ticks skipped because one was running.
    int loadsStarted() const { return m_loadsStarted; }
    int loadsSkipped() const { return m_loadsSkipped; }

Q_SIGNALS:
    void loadingChanged();
    void pointsChanged();
    void selectionChanged();
    // A load was applied (tests wait on it).
    void loadFinished();

private:
    QCoro::Task<> _load();
    void apply(MeshMapLoad load);
    const MapPoint *selectedPoint() const;

    Router *m_router;
    QTimer m_timer;
    bool m_started = false;
    bool m_loading = true;
    bool m_loaded = false;
    bool m_running = false;
    int m_loadsStarted = 0;
    int m_loadsSkipped = 0;
    QList<MapPoint> m_points;
    int m_answered = 0;
    int m_access = 0;
    int m_storage = 0;
    int m_peers = 0;
    int m_selected = -1;
};

} // namespace orvane
