#pragma once

#include "network_map_screen.h"
#include "pin_art.h"

#include <QImage>
#include <QList>
#include <QPointF>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <vector>

namespace orvane {

// Every pin of the network map, drawn by this one item from the screen's
// points. The pins share one pulse value (`phase`, 0…1, driven by the view).
// The dots with their glow, and where each halo can reach, are worked out
// when the points, the selection or the size change (pin_art.h); a pulse
// frame rewrites only the halo pixels at the moving edge and draws two
// images, so its cost hardly grows with the number of pins.
class MapPins : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(orvane::NetworkMapScreen *screen READ screen WRITE setScreen NOTIFY screenChanged)
    Q_PROPERTY(qreal phase READ phase WRITE setPhase NOTIFY phaseChanged)
    // The pin under the mouse (-1: none), its label and its centre, for the
    // view's tooltip.
    Q_PROPERTY(int hoveredIndex READ hoveredIndex NOTIFY hoveredChanged)
    Q_PROPERTY(QString hoveredText READ hoveredText NOTIFY hoveredChanged)
    Q_PROPERTY(QPointF hoveredCentre READ hoveredCentre NOTIFY hoveredChanged)

public:
    // The side of a pin's box, centred on its place; taps inside it hit the pin.
    static constexpr qreal kPinBox = 26.0;

    explicit MapPins(QQuickItem *parent = nullptr);

    NetworkMapScreen *screen() const { return m_screen; }
    void setScreen(NetworkMapScreen *screen);
    qreal phase() const { return m_phase; }
    void setPhase(qreal phase);
    int hoveredIndex() const { return m_hovered; }
    QString hoveredText() const;
    QPointF hoveredCentre() const { return m_hovered >= 0 ? m_placed.value(m_hovered) : QPointF(); }

    // The topmost pin whose box holds `at` (item coordinates), or -1.
    Q_INVOKABLE int pinAt(QPointF at) const;
    const QList<QPointF> &placed() const { return m_placed; }

    // Draw through textures (as on a GPU) even on the software renderer, so
    // that path can be checked here too.
    void _drawWithTextures(bool on) { m_textures = on; }
    // How many times the still part and the halo reach have been made.
    int _stillMade() const { return m_stillMade; }
    int _reachMade() const { return m_reachMade; }

Q_SIGNALS:
    void screenChanged();
    void phaseChanged();
    void hoveredChanged();
    // A tap on the map: the pin's index, or -1 off every pin.
    void tapped(int index);

protected:
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;
    void itemChange(ItemChange change, const ItemChangeData &value) override;
    void updatePolish() override;
    QSGNode *updatePaintNode(QSGNode *old, UpdatePaintNodeData *) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void hoverMoveEvent(QHoverEvent *event) override;
    void hoverLeaveEvent(QHoverEvent *event) override;

private:
    void replace();
    void setHovered(int index);
    qreal pixelRatio() const;

    QPointer<NetworkMapScreen> m_screen;
    qreal m_phase = 0;
    QList<QPointF> m_placed;
    std::vector<quint8> m_kinds;
    int m_hovered = -1;
    int m_pressed = -1;
    // What the scene graph draws, made in updatePolish when stale; the
    // generations tell the node when to pick up a new one.
    QImage m_still;
    std::shared_ptr<const pin_art::Halos> m_reach;
    bool m_stillStale = true, m_reachStale = true;
    quint64 m_stillGeneration = 0, m_reachGeneration = 0;
    int m_stillMade = 0, m_reachMade = 0;
    bool m_textures = false;
};

} // namespace orvane
