/*
 * Drives the map screen: a timer calls reload, which lets only one asynchronous load run at a time
 * through _load. When a load finishes, apply replaces the points, recounts each kind and carries
 * the selection over by key. It then emits pointsChanged, selectionChanged when needed, and
 * loadFinished. The selected* getters all read through selectedPoint, so an index out of range
 * reads as no selection. back stops the timer before asking the router to close the screen.
 */
#include "network_map_screen.h"

#include "services/mesh/node_directory.h"
#include "ui/theme.h"

#include <QPointer>

namespace orvane {

QColor NetworkMapScreen::colorFor(MapPoint::Kind kind)
{
    // Peer, and any value outside the three listed kinds, falls out of the switch to violet.
    switch (kind) {
    case MapPoint::Kind::Node:
        return Theme::accent();
    case MapPoint::Kind::Storage:
        return QColor(0xFB, 0xBF, 0x24); // amber
    case MapPoint::Kind::Peer:
        break;
    }
    return Theme::violet();
}

QString NetworkMapScreen::kindLabel(MapPoint::Kind kind)
{
    switch (kind) {
    case MapPoint::Kind::Node:
        return tr("ACCESS NODE");
    case MapPoint::Kind::Storage:
        return tr("STORAGE NODE");
    case MapPoint::Kind::Peer:
        break;
    }
    return tr("PEER");
}

QString NetworkMapScreen::noAnswerTitle()
{
    return tr("No node answered");
}

QString NetworkMapScreen::noAnswerLine()
{
    return tr("the map tries again every 30 seconds");
}

NetworkMapScreen::NetworkMapScreen(Router *router, QObject *parent) : QObject(parent), m_router(router)
{
    m_timer.setInterval(kReloadInterval);
    connect(&m_timer, &QTimer::timeout, this, &NetworkMapScreen::reload);
}

void NetworkMapScreen::start()
{
    // A second call does nothing, so the timer is never restarted and no extra load begins.
    if (m_started)
        return;
    m_started = true;
    // The first load runs at once rather than after the first interval.
    reload();
    m_timer.start();
}

void NetworkMapScreen::reload()
{
    // While a load is awaited, timer ticks and manual reloads are counted and dropped, not queued.
    if (m_running) {
        ++m_loadsSkipped;
        return;
    }
    // _load sets m_running itself before its first await, so a reload that arrives during the wait
    // is skipped.
    _load();
}

QCoro::Task<> NetworkMapScreen::_load()
{
    // The guard notices if the screen was destroyed during the await; then nothing more is
    // touched, not even m_running.
    QPointer self = this;
    m_running = true;
    ++m_loadsStarted;
    auto loading = MeshMap::load(NodeDirectory::current());
    MeshMapLoad result = co_await std::move(loading);
    if (!self)
        co_return;
    // Cleared before apply, so a handler of apply's signals that calls reload starts a new load
    // instead of being skipped.
    m_running = false;
    apply(std::move(result));
}

void NetworkMapScreen::apply(MeshMapLoad load)
{
    // The selection follows its point by key; a point that is gone takes the
    // selection with it.
    QString selectedKey;
    // The key is read before m_points is replaced, because selectedPoint indexes the old list.
    if (const MapPoint *point = selectedPoint())
        selectedKey = point->key;

    m_points = std::move(load.points);
    m_answered = load.answered;
    m_access = m_storage = m_peers = 0;
    int newSelected = -1;
    for (qsizetype i = 0; i < m_points.size(); ++i) {
        const MapPoint &point = m_points[i];
        switch (point.kind) {
        case MapPoint::Kind::Node:
            ++m_access;
            break;
        case MapPoint::Kind::Storage:
            ++m_storage;
            break;
        case MapPoint::Kind::Peer:
            ++m_peers;
            break;
        }
        // The first point with the same key wins; an empty key selects nothing again.
        if (!selectedKey.isEmpty() && newSelected < 0 && point.key == selectedKey)
            newSelected = int(i);
    }
    // Emitted whenever a selection existed before, even if its point kept its index, since the
    // card may now show new data. Example: point "a" selected at index 4 and still at 4 still
    // emits.
    const bool selectionMoved = newSelected != m_selected || !selectedKey.isEmpty();
    m_selected = newSelected;
    m_loaded = true;
    Q_EMIT pointsChanged();
    if (selectionMoved)
        Q_EMIT selectionChanged();
    // m_loading starts true and is only cleared here, so loadingChanged fires once, on the first
    // applied load.
    if (m_loading) {
        m_loading = false;
        Q_EMIT loadingChanged();
    }
    Q_EMIT loadFinished();
}

QString NetworkMapScreen::accessText() const
{
    return tr("%1 access nodes").arg(m_access);
}

QString NetworkMapScreen::storageText() const
{
    return tr("%1 storage").arg(m_storage);
}

QString NetworkMapScreen::peerText() const
{
    return tr("%1 peers").arg(m_peers);
}

void NetworkMapScreen::select(int index)
{
    // With 3 points, select(3) and select(-5) both mean -1; if nothing was selected, no signal
    // fires.
    const int next = index >= 0 && index < m_points.size() ? index : -1;
    if (next == m_selected)
        return;
    m_selected = next;
    Q_EMIT selectionChanged();
}

const MapPoint *NetworkMapScreen::selectedPoint() const
{
    // Checked against the current list, so a stale index gives null rather than reading past the
    // end.
    return m_selected >= 0 && m_selected < m_points.size() ? &m_points[m_selected] : nullptr;
}

QString NetworkMapScreen::selectedKindLabel() const
{
    const MapPoint *point = selectedPoint();
    return point ? kindLabel(point->kind) : QString();
}

QColor NetworkMapScreen::selectedColor() const
{
    const MapPoint *point = selectedPoint();
    return point ? colorFor(point->kind) : QColor();
}

QString NetworkMapScreen::selectedLabel() const
{
    const MapPoint *point = selectedPoint();
    return point ? point->label : QString();
}

QString NetworkMapScreen::selectedCity() const
{
    const MapPoint *point = selectedPoint();
    return point ? point->city : QString();
}

QString NetworkMapScreen::selectedCoordinates() const
{
    const MapPoint *point = selectedPoint();
    return point ? QStringLiteral("%1, %2").arg(point->latText, point->lonText) : QString();
}

bool NetworkMapScreen::selectedPublic() const
{
    const MapPoint *point = selectedPoint();
    // Only access nodes count as public; storage, peers and no selection all give false.
    return point && point->kind == MapPoint::Kind::Node;
}

void NetworkMapScreen::back()
{
    // The timer stops first, so no further reload starts; a load already under way is not
    // cancelled here.
    m_timer.stop();
    if (m_router)
        m_router->close(this);
}

} // namespace orvane
