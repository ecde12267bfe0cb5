#include "map_pins.h"

#include <QCursor>
#include <QHoverEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QQuickWindow>
#include <QRadialGradient>

#include <array>
#include <cmath>

namespace orvane {

namespace {

constexpr std::array kKinds{MapPoint::Kind::Node, MapPoint::Kind::Storage, MapPoint::Kind::Peer};

qreal coreDiameter(MapPoint::Kind kind)
{
    return kind == MapPoint::Kind::Peer ? 5.0 : 7.0;
}

// A core dot with its glow (the kind's colour at 0.8, spread 1, blurred over
// 8 units), drawn once per kind and scale.
QImage coreSprite(MapPoint::Kind kind, qreal dpr)
{
    const qreal core = coreDiameter(kind);
    const qreal glow = core / 2 + 1 + 8;
    const int side = int(std::ceil(2 * glow * dpr));
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    image.setDevicePixelRatio(dpr);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF c(side / dpr / 2, side / dpr / 2);
    const QColor colour = NetworkMapScreen::colorFor(kind);
    QRadialGradient gradient(c, glow);
    QColor glowColour = colour;
    auto stop = [&](qreal at, qreal alpha) {
        glowColour.setAlphaF(float(alpha));
        gradient.setColorAt(at, glowColour);
    };
    // A Gaussian falloff sampled at a few stops, starting where the spread ends.
    const qreal inner = (core / 2 + 1) / glow;
    stop(0, 0.8);
    stop(inner, 0.8);
    for (int i = 1; i <= 4; ++i) {
        const qreal f = qreal(i) / 4;
        stop(inner + (1 - inner) * f, 0.8 * std::exp(-4.0 * f * f));
    }
    stop(1, 0);
    p.setPen(Qt::NoPen);
    p.setBrush(gradient);
    p.drawEllipse(c, glow, glow);
    p.setBrush(colour);
    p.drawEllipse(c, core / 2, core / 2);
    return image;
}

QImage haloSprite(MapPoint::Kind kind, qreal diameter, qreal dpr)
{
    const int side = int(std::ceil(diameter * dpr)) + 2;
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    image.setDevicePixelRatio(dpr);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(NetworkMapScreen::colorFor(kind));
    const QPointF c(side / dpr / 2, side / dpr / 2);
    p.drawEllipse(c, diameter / 2, diameter / 2);
    return image;
}

} // namespace

MapPins::MapPins(QQuickItem *parent) : QQuickPaintedItem(parent)
{
    setAcceptedMouseButtons(Qt::LeftButton);
    setAcceptHoverEvents(true);
    setFillColor(Qt::transparent);
}

void MapPins::setScreen(NetworkMapScreen *screen)
{
    if (screen == m_screen)
        return;
    if (m_screen)
        disconnect(m_screen, nullptr, this, nullptr);
    m_screen = screen;
    if (m_screen) {
        connect(m_screen, &NetworkMapScreen::pointsChanged, this, &MapPins::replace);
        connect(m_screen, &NetworkMapScreen::selectionChanged, this, [this] {
            m_layerDirty = true;
            update();
        });
    }
    replace();
    Q_EMIT screenChanged();
}

void MapPins::setPhase(qreal phase)
{
    if (qFuzzyCompare(phase, m_phase))
        return;
    m_phase = phase;
    Q_EMIT phaseChanged();
    // Nothing pulses on an empty map: no repaint at all.
    if (!m_placed.isEmpty())
        update();
}

QString MapPins::hoveredText() const
{
    if (m_hovered < 0 || !m_screen || m_hovered >= m_screen->points().size())
        return {};
    const MapPoint &point = m_screen->points()[m_hovered];
    if (!point.label.isEmpty())
        return point.label;
    return NetworkMapScreen::kindLabel(point.kind);
}

void MapPins::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickPaintedItem::geometryChange(newGeometry, oldGeometry);
    if (newGeometry.size() != oldGeometry.size())
        replace();
}

// Placement happens here only: on a new set of points and on a new size.
void MapPins::replace()
{
    m_placed.clear();
    m_kinds.clear();
    if (m_screen && width() > 0 && height() > 0) {
        const QList<MapPoint> &points = m_screen->points();
        m_placed = MeshMap::place(points, size());
        m_kinds.reserve(std::size_t(points.size()));
        for (const MapPoint &point : points)
            m_kinds.push_back(quint8(point.kind));
    }
    setHovered(-1);
    m_layerDirty = true;
    update();
}

int MapPins::pinAt(QPointF at) const
{
    const qreal half = kPinBox / 2;
    for (qsizetype i = m_placed.size() - 1; i >= 0; --i) {
        const QPointF &c = m_placed[i];
        if (std::abs(at.x() - c.x()) <= half && std::abs(at.y() - c.y()) <= half)
            return int(i);
    }
    return -1;
}

void MapPins::drawLayer(qreal dpr)
{
    const QSize pixels = (size() * dpr).toSize();
    if (m_layer.size() != pixels)
        m_layer = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
    m_layer.setDevicePixelRatio(dpr);
    m_layer.fill(Qt::transparent);
    if (m_placed.isEmpty())
        return;
    std::array<QImage, 3> sprites;
    for (std::size_t k = 0; k < kKinds.size(); ++k)
        sprites[k] = coreSprite(kKinds[k], dpr);
    QPainter p(&m_layer);
    for (qsizetype i = 0; i < m_placed.size(); ++i) {
        const QImage &sprite = sprites[m_kinds[std::size_t(i)]];
        const QSizeF s = sprite.deviceIndependentSize();
        p.drawImage(m_placed[i] - QPointF(s.width() / 2, s.height() / 2), sprite);
    }
    // The selected pin wears a ring in its colour.
    const int selected = m_screen ? m_screen->selected() : -1;
    if (selected >= 0 && selected < m_placed.size()) {
        p.setRenderHint(QPainter::Antialiasing);
        QPen pen(NetworkMapScreen::colorFor(MapPoint::Kind(m_kinds[std::size_t(selected)])), 1.5);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(m_placed[selected], 9.0, 9.0);
    }
}

void MapPins::paint(QPainter *painter)
{
    if (m_placed.isEmpty())
        return;
    const qreal dpr = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    if (m_layerDirty || !qFuzzyCompare(m_layer.devicePixelRatio(), dpr)) {
        drawLayer(dpr);
        m_layerDirty = false;
    }
    // The halo behind each dot: diameter core + 12·t, opacity (1 − t)·0.45.
    const qreal t = std::clamp(m_phase, 0.0, 1.0);
    const qreal opacity = (1 - t) * 0.45;
    if (opacity > 0.004) {
        std::array<QImage, 3> halos;
        std::array<QPointF, 3> offsets;
        for (std::size_t k = 0; k < kKinds.size(); ++k) {
            halos[k] = haloSprite(kKinds[k], coreDiameter(kKinds[k]) + 12 * t, dpr);
            const QSizeF s = halos[k].deviceIndependentSize();
            offsets[k] = QPointF(s.width() / 2, s.height() / 2);
        }
        painter->setOpacity(opacity);
        for (qsizetype i = 0; i < m_placed.size(); ++i) {
            const std::size_t k = m_kinds[std::size_t(i)];
            painter->drawImage(m_placed[i] - offsets[k], halos[k]);
        }
        painter->setOpacity(1);
    }
    painter->drawImage(QPointF(0, 0), m_layer);
}

void MapPins::setHovered(int index)
{
    if (index == m_hovered)
        return;
    m_hovered = index;
    if (index >= 0)
        setCursor(Qt::PointingHandCursor);
    else
        unsetCursor();
    Q_EMIT hoveredChanged();
}

void MapPins::mousePressEvent(QMouseEvent *event)
{
    m_pressed = pinAt(event->position());
    event->accept();
}

void MapPins::mouseReleaseEvent(QMouseEvent *event)
{
    const int index = pinAt(event->position());
    // A press that slid onto another pin selects nothing new.
    Q_EMIT tapped(index == m_pressed ? index : -1);
    m_pressed = -1;
    event->accept();
}

void MapPins::hoverMoveEvent(QHoverEvent *event)
{
    setHovered(pinAt(event->position()));
}

void MapPins::hoverLeaveEvent(QHoverEvent *)
{
    setHovered(-1);
}

} // namespace orvane
