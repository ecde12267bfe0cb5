#pragma once

#include "network_map_screen.h"

#include <QImage>
#include <QList>
#include <QPointF>
#include <QPointer>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

#include <vector>

namespace orvane {

// Every pin of the network map, drawn by this one item from the screen's
// points. The pins share one pulse value (`phase`, 0…1, driven by the view):
// the dots and their glow are drawn once into a layer when the points, the
// selection or the size change; each pulse frame only stamps one pre-drawn
// halo per pin over it, so thousands of pins cost a few blits each.
class MapPins : public QQuickPaintedItem {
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

    void paint(QPainter *painter) override;

Q_SIGNALS:
    void screenChanged();
    void phaseChanged();
    void hoveredChanged();
    // A tap on the map: the pin's index, or -1 off every pin.
    void tapped(int index);

protected:
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void hoverMoveEvent(QHoverEvent *event) override;
    void hoverLeaveEvent(QHoverEvent *event) override;

private:
    void replace();
    void setHovered(int index);
    void drawLayer(qreal dpr);

    QPointer<NetworkMapScreen> m_screen;
    qreal m_phase = 0;
    QList<QPointF> m_placed;
    std::vector<quint8> m_kinds;
    int m_hovered = -1;
    int m_pressed = -1;
    QImage m_layer;
    bool m_layerDirty = true;
};

} // namespace orvane
