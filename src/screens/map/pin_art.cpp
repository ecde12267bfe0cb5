/*
 * Turns placed pins into pixels. still paints each pin's glowing core sprite, plus a ring round
 * the selected pin, into one transparent layer. reachOf precomputes, for every pixel within the
 * widest halo, its distance past the nearest core, quantised into steps and sorted by step.
 * HaloFrame::moveTo uses that sorted list to rewrite only the pixels whose coverage changes as the
 * halo edge moves. Every image is premultiplied ARGB, sized in device pixels from the item size
 * and pixel ratio.
 */
#include "pin_art.h"

#include "network_map_screen.h"

#include <QPainter>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>
#include <limits>

namespace orvane::pin_art {

namespace {

constexpr int kKindCount = 3;

MapPoint::Kind kindOf(quint8 kind)
{
    // Any kind byte outside the three known kinds is treated as a peer.
    return kind < kKindCount ? MapPoint::Kind(kind) : MapPoint::Kind::Peer;
}

// A core dot with its glow (the kind's colour at 0.8, spread 1, blurred over
// 8 units), drawn once per kind and scale.
QImage coreSprite(quint8 kind, qreal dpr)
{
    const qreal core = coreDiameter(kind);
    // The glow radius covers core radius, spread and blur. For a 7-unit core that is 3.5 + 1 + 8 =
    // 12.5 units, so at dpr 2 the sprite is ceil(50) = 50 pixels a side.
    const qreal glow = core / 2 + 1 + 8;
    const int side = int(std::ceil(2 * glow * dpr));
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    image.setDevicePixelRatio(dpr);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // The centre in logical units; for the example above, 50 / 2 / 2 = 12.5.
    const QPointF c(side / dpr / 2, side / dpr / 2);
    const QColor colour = NetworkMapScreen::colorFor(kindOf(kind));
    QRadialGradient gradient(c, glow);
    QColor glowColour = colour;
    auto stop = [&](qreal at, qreal alpha) {
        glowColour.setAlphaF(float(alpha));
        gradient.setColorAt(at, glowColour);
    };
    // A Gaussian falloff sampled at a few stops, starting where the spread ends.
    const qreal inner = (core / 2 + 1) / glow;
    stop(0, 0.8);
    // For a 7-unit core, inner is 4.5 / 12.5 = 0.36: the glow holds full strength up to there.
    stop(inner, 0.8);
    for (int i = 1; i <= 4; ++i) {
        const qreal f = qreal(i) / 4;
        // At f = 1 the alpha is 0.8·e^−4 ≈ 0.015, and the final stop then takes it to 0.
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

QSize pixelsOf(QSizeF size, qreal dpr)
{
    // Rounded up so a fractional size keeps its last row or column; negative sizes give 0.
    return QSize(std::max(0, int(std::ceil(size.width() * dpr))), std::max(0, int(std::ceil(size.height() * dpr))));
}

} // namespace

qreal coreDiameter(quint8 kind)
{
    return kindOf(kind) == MapPoint::Kind::Peer ? 5.0 : 7.0;
}

std::shared_ptr<const Halos> reachOf(const QList<QPointF> &places, const std::vector<quint8> &kinds, QSizeF size,
                                     qreal dpr)
{
    auto halos = std::make_shared<Halos>();
    halos->pixels = pixelsOf(size, dpr);
    halos->dpr = dpr;
    const int w = halos->pixels.width(), h = halos->pixels.height();
    // With no pixels or no pins the reach list stays empty; a HaloFrame made from it has a null
    // image, so its moveTo returns at once.
    if (w == 0 || h == 0 || places.isEmpty())
        return halos;

    // The nearest core's distance for every pixel, found by visiting each
    // pin's square; a pixel past the widest halo's soft edge stays unreached.
    const float farthest = float(kHaloGrowth * dpr + 0.5);
    constexpr float unreached = std::numeric_limits<float>::infinity();
    std::vector<float> nearest(std::size_t(w) * std::size_t(h), unreached);
    std::vector<quint8> kindAt(nearest.size(), 0);
    for (qsizetype i = 0; i < places.size(); ++i) {
        const quint8 kind = i < qsizetype(kinds.size()) ? kinds[std::size_t(i)] : quint8(MapPoint::Kind::Peer);
        const double cx = places[i].x() * dpr, cy = places[i].y() * dpr;
        const double core = coreDiameter(kind) / 2 * dpr;
        const double box = core + farthest + 1;
        // A pin at NaN or infinity is skipped, since its box bounds could not be turned into pixel
        // indices.
        if (!std::isfinite(cx) || !std::isfinite(cy))
            continue;
        const int x0 = std::max(0, int(std::floor(cx - box))), x1 = std::min(w - 1, int(std::ceil(cx + box)));
        const int y0 = std::max(0, int(std::floor(cy - box))), y1 = std::min(h - 1, int(std::ceil(cy + box)));
        for (int y = y0; y <= y1; ++y) {
            // Distances are measured to pixel centres, hence the 0.5.
            const double dy = y + 0.5 - cy;
            float *row = nearest.data() + std::size_t(y) * std::size_t(w);
            quint8 *kindRow = kindAt.data() + std::size_t(y) * std::size_t(w);
            for (int x = x0; x <= x1; ++x) {
                const double dx = x + 0.5 - cx;
                // beyond is negative inside the core, down to −3.5·dpr at the centre of a 7-unit
                // core.
                const float beyond = float(std::sqrt(dx * dx + dy * dy) - core);
                // Where halos overlap, the nearer core wins and gives the pixel its kind; on a tie
                // the earlier pin keeps it.
                if (beyond <= farthest && beyond < row[x]) {
                    row[x] = beyond;
                    kindRow[x] = kind;
                }
            }
        }
    }

    // Counting sort by step: the pixels come in memory order, so each step's
    // run stays in memory order.
    const int steps = int(std::ceil((farthest + 1) * kSteps)) + 1;
    // One extra slot, so after the prefix sum counts[s] is the first index of step s.
    std::vector<quint32> counts(std::size_t(steps) + 1, 0);
    auto stepOf = [&](float beyond) { return std::clamp(int(std::lround((beyond + 1) * kSteps)), 0, steps - 1); };
    for (const float beyond : nearest)
        if (beyond != unreached)
            ++counts[std::size_t(stepOf(beyond)) + 1];
    for (std::size_t s = 1; s < counts.size(); ++s)
        counts[s] += counts[s - 1];
    halos->reach.resize(counts.back());
    for (std::size_t offset = 0; offset < nearest.size(); ++offset) {
        const float beyond = nearest[offset];
        if (beyond == unreached)
            continue;
        const int step = stepOf(beyond);
        // Each placement advances counts[step], so reach ends sorted by step, which the binary
        // searches in moveTo require.
        halos->reach[counts[std::size_t(step)]++] = Reach{quint32(offset), quint16(step), kindAt[offset]};
    }
    return halos;
}

QImage still(const QList<QPointF> &places, const std::vector<quint8> &kinds, int selected, QSizeF size, qreal dpr)
{
    QImage layer(pixelsOf(size, dpr), QImage::Format_ARGB32_Premultiplied);
    layer.setDevicePixelRatio(dpr);
    layer.fill(Qt::transparent);
    // A zero size gives a null layer, returned as it is, as is the empty layer for no pins.
    if (places.isEmpty() || layer.isNull())
        return layer;
    std::array<QImage, kKindCount> sprites;
    // Sprites are made once per kind here, not once per pin.
    for (quint8 k = 0; k < kKindCount; ++k)
        sprites[k] = coreSprite(k, dpr);
    QPainter p(&layer);
    for (qsizetype i = 0; i < places.size(); ++i) {
        const quint8 kind = i < qsizetype(kinds.size()) ? kinds[std::size_t(i)] : quint8(MapPoint::Kind::Peer);
        // A kind byte past the table uses the last sprite.
        const QImage &sprite = sprites[std::min<std::size_t>(kind, kKindCount - 1)];
        const QSizeF s = sprite.deviceIndependentSize();
        // Shifted by half the sprite's logical size, so the sprite is centred on the pin's place.
        p.drawImage(places[i] - QPointF(s.width() / 2, s.height() / 2), sprite);
    }
    // The selected pin wears a ring in its colour.
    if (selected >= 0 && selected < places.size()) {
        p.setRenderHint(QPainter::Antialiasing);
        const quint8 kind = selected < qsizetype(kinds.size()) ? kinds[std::size_t(selected)] : 0;
        p.setPen(QPen(NetworkMapScreen::colorFor(kindOf(kind)), 1.5));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(places[selected], 9.0, 9.0);
    }
    return layer;
}

HaloFrame::HaloFrame(std::shared_ptr<const Halos> halos) : m_halos(std::move(halos))
{
    m_image = QImage(m_halos->pixels, QImage::Format_ARGB32_Premultiplied);
    m_image.setDevicePixelRatio(m_halos->dpr);
    // Starts fully transparent; only moveTo writes pixels after this.
    m_image.fill(Qt::transparent);
}

void HaloFrame::moveTo(qreal t)
{
    if (m_image.isNull())
        return;
    // The edge is in device pixels; a t outside 0…1 acts as the nearer bound.
    const qreal edge = kHaloGrowth * std::clamp(t, 0.0, 1.0) * m_halos->dpr;
    if (edge == m_edge)
        return;
    // A pixel's coverage is clamp(edge - beyond + 0.5, 0, 1): it differs
    // between the two edges only for pixels between them, give or take the
    // soft half pixel either side.
    const qreal from = std::min(edge, m_edge) - 0.5, to = std::max(edge, m_edge) + 0.5;
    const int first = std::max(0, int(std::floor((from + 1) * kSteps)));
    const int last = int(std::ceil((to + 1) * kSteps));
    m_edge = edge;
    const std::vector<Reach> &reach = m_halos->reach;
    // Two binary searches over the step-sorted list find the run of pixels whose step lies from
    // first to last.
    auto begin = std::lower_bound(reach.begin(), reach.end(), first,
                                  [](const Reach &r, int step) { return int(r.beyond) < step; });
    auto end =
        std::upper_bound(begin, reach.end(), last, [](int step, const Reach &r) { return step < int(r.beyond); });
    if (begin == end)
        return;

    // The colour of every step in the run, for each kind.
    const int steps = last - first + 1;
    // One colour per step and kind is worked out up front, so the pixel loop only looks colours
    // up.
    std::vector<QRgb> colours(std::size_t(steps) * kKindCount);
    for (int k = 0; k < kKindCount; ++k) {
        const QColor c = NetworkMapScreen::colorFor(MapPoint::Kind(k));
        for (int s = 0; s < steps; ++s) {
            const qreal beyond = qreal(first + s) / kSteps - 1;
            // Example: a pixel with beyond 2 under an edge of 2 gets coverage 0.5, so alpha
            // lround(127.5) = 128.
            const int alpha = int(std::lround(std::clamp(edge - beyond + 0.5, 0.0, 1.0) * 255));
            colours[std::size_t(s) * kKindCount + std::size_t(k)] =
                qPremultiply(qRgba(c.red(), c.green(), c.blue(), alpha));
        }
    }
    // An offset is y·w + x, which addresses the pixel directly because a 32-bit row has no
    // padding.
    auto *pixels = reinterpret_cast<QRgb *>(m_image.bits());
    for (auto r = begin; r != end; ++r)
        pixels[r->offset] = colours[std::size_t(r->beyond - first) * kKindCount + std::min<std::size_t>(r->kind, 2)];
}

} // namespace orvane::pin_art
