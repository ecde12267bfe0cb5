#include "map_pins.h"

#include <QCursor>
#include <QHoverEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QQuickWindow>
#include <QSGImageNode>
#include <QSGOpacityNode>
#include <QSGRenderNode>
#include <QSGRendererInterface>
#include <QSGTexture>

#include <algorithm>
#include <cmath>
#include <optional>

namespace orvane {

namespace {

// The halos' strength at pulse value t: (1 − t) · 0.45.
qreal haloOpacity(qreal t)
{
    return (1 - std::clamp(t, 0.0, 1.0)) * 0.45;
}

// What the node tree shows, whichever way it draws it.
struct PinPictures {
    QImage still;
    quint64 stillGeneration = 0;
    std::optional<pin_art::HaloFrame> halos;
    quint64 reachGeneration = 0;
    qreal opacity = 0;

    // Takes the item's current drawing; true for each part that changed.
    std::pair<bool, bool> take(const QImage &newStill, quint64 stillGen,
                               const std::shared_ptr<const pin_art::Halos> &reach, quint64 reachGen, qreal t)
    {
        const bool stillChanged = stillGen != stillGeneration;
        if (stillChanged) {
            still = newStill;
            stillGeneration = stillGen;
        }
        const bool reachChanged = reachGen != reachGeneration;
        if (reachChanged) {
            halos.emplace(reach);
            reachGeneration = reachGen;
        }
        opacity = haloOpacity(t);
        // A halo too faint to see is not worth moving on.
        bool halosChanged = reachChanged;
        if (opacity * 255 >= 1) {
            halos->moveTo(t);
            halosChanged = true;
        }
        return {stillChanged, halosChanged};
    }
};

// On the software renderer: painted straight onto the window with the
// renderer's own painter, so no image is copied or converted per frame.
class PaintedPins : public QSGRenderNode {
public:
    explicit PaintedPins(QQuickWindow *window) : m_window(window) {}

    void render(const RenderState *state) override
    {
        auto *painter = static_cast<QPainter *>(
            m_window->rendererInterface()->getResource(m_window, QSGRendererInterface::PainterResource));
        if (!painter)
            return;
        // Only what the renderer repaints this frame may be touched: outside
        // it the window keeps what was drawn over the map (the panel, the
        // chip). The clip is in window coordinates, so it goes first.
        const QRegion *clip = state->clipRegion();
        if (clip) {
            if (clip->isEmpty())
                return;
            painter->setClipRegion(*clip, Qt::ReplaceClip);
        }
        painter->setTransform(matrix()->toTransform());
        // Both images are exactly the item's size in device pixels: a plain
        // blend, never a filtered scale.
        painter->setRenderHint(QPainter::SmoothPixmapTransform, false);
        const qreal opacity = inheritedOpacity();
        if (pictures.halos && pictures.opacity * 255 >= 1) {
            painter->setOpacity(opacity * pictures.opacity);
            painter->drawImage(QPointF(0, 0), pictures.halos->image());
        }
        painter->setOpacity(opacity);
        painter->drawImage(QPointF(0, 0), pictures.still);
    }
    RenderingFlags flags() const override { return BoundedRectRendering; }
    QRectF rect() const override { return area; }

    QQuickWindow *m_window;
    QRectF area;
    PinPictures pictures;
};

// Elsewhere (a GPU scene graph): the halos, faded by an opacity node, under
// the still part, each an ordinary textured rectangle.
class TexturedPins : public QSGNode {
public:
    void show(QQuickWindow *window, QRectF area, bool stillChanged, bool halosChanged)
    {
        if (halosChanged || !m_halos)
            replace(window, m_halos, m_halosTexture, pictures.halos->image(), 0);
        if (stillChanged || !m_still)
            replace(window, m_still, m_stillTexture, pictures.still, 1);
        m_halos->setRect(area);
        m_still->setRect(area);
        m_fade->setOpacity(pictures.opacity * 255 >= 1 ? pictures.opacity : 0);
    }

    PinPictures pictures;

private:
    void replace(QQuickWindow *window, QSGImageNode *&node, std::unique_ptr<QSGTexture> &texture, const QImage &image,
                 int layer)
    {
        std::unique_ptr<QSGTexture> fresh(window->createTextureFromImage(image));
        if (!fresh)
            return;
        if (!node) {
            node = window->createImageNode();
            // Exactly the item's size in pixels: nothing to filter.
            node->setFiltering(QSGTexture::Nearest);
            node->setTexture(fresh.get());
            if (layer == 0) {
                m_fade = new QSGOpacityNode;
                m_fade->appendChildNode(node);
                prependChildNode(m_fade);
            } else {
                appendChildNode(node);
            }
        } else {
            node->setTexture(fresh.get());
        }
        texture = std::move(fresh);
    }

    QSGOpacityNode *m_fade = nullptr;
    QSGImageNode *m_halos = nullptr, *m_still = nullptr;
    std::unique_ptr<QSGTexture> m_halosTexture, m_stillTexture;
};

} // namespace

MapPins::MapPins(QQuickItem *parent) : QQuickItem(parent)
{
    setFlag(ItemHasContents);
    setAcceptedMouseButtons(Qt::LeftButton);
    setAcceptHoverEvents(true);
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
            m_stillStale = true;
            polish();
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
    QQuickItem::geometryChange(newGeometry, oldGeometry);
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
    m_stillStale = m_reachStale = true;
    polish();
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

qreal MapPins::pixelRatio() const
{
    return window() ? window()->effectiveDevicePixelRatio() : 1.0;
}

void MapPins::itemChange(ItemChange change, const ItemChangeData &value)
{
    QQuickItem::itemChange(change, value);
    if (change == ItemSceneChange || change == ItemDevicePixelRatioHasChanged) {
        m_stillStale = m_reachStale = true;
        polish();
    }
}

// The pictures are made here, on the GUI thread before the scene graph
// syncs, and only when the placement, the selection or the scale changed.
void MapPins::updatePolish()
{
    const qreal dpr = pixelRatio();
    const int selected = m_screen ? m_screen->selected() : -1;
    if (m_stillStale) {
        m_still = pin_art::still(m_placed, m_kinds, selected, size(), dpr);
        m_stillStale = false;
        ++m_stillGeneration;
        ++m_stillMade;
    }
    if (m_reachStale) {
        m_reach = pin_art::reachOf(m_placed, m_kinds, size(), dpr);
        m_reachStale = false;
        ++m_reachGeneration;
        ++m_reachMade;
    }
}

QSGNode *MapPins::updatePaintNode(QSGNode *old, UpdatePaintNodeData *)
{
    QQuickWindow *win = window();
    if (!win || m_placed.isEmpty() || m_still.isNull() || !m_reach) {
        delete old;
        return nullptr;
    }
    const bool painted = !m_textures && win->rendererInterface()->graphicsApi() == QSGRendererInterface::Software;
    if (old && (old->type() == QSGNode::RenderNodeType) != painted) {
        delete old;
        old = nullptr;
    }
    const QRectF area(QPointF(0, 0), QSizeF(m_still.deviceIndependentSize()));
    if (painted) {
        auto *node = old ? static_cast<PaintedPins *>(old) : new PaintedPins(win);
        node->pictures.take(m_still, m_stillGeneration, m_reach, m_reachGeneration, m_phase);
        node->area = area;
        // Whatever changed, the painter draws both images again.
        node->markDirty(QSGNode::DirtyMaterial);
        return node;
    }
    auto *node = old ? static_cast<TexturedPins *>(old) : new TexturedPins;
    const auto [stillChanged, halosChanged] =
        node->pictures.take(m_still, m_stillGeneration, m_reach, m_reachGeneration, m_phase);
    node->show(win, area, stillChanged, halosChanged);
    return node;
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
