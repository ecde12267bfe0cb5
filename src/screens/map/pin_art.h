#pragma once

#include <QImage>
#include <QList>
#include <QPointF>
#include <QSizeF>

#include <array>
#include <memory>
#include <vector>

namespace orvane {

// The drawing of the map's pins, split by how often each part changes.
//
// The still part (every core dot with its glow, and the selection ring) and
// the halo reach (for every pixel a halo can ever cover: how far it lies
// beyond the core of the nearest pin, and that pin's kind) are made when the
// placement, the selection or the size changes. A pulse frame then only
// rewrites the halo pixels whose coverage differs from the last frame shown,
// which is a thin ring around each halo's edge rather than every halo.
//
// All sizes here are device pixels.
namespace pin_art {

// A halo grows by this much radius (item units) over one pulse cycle.
constexpr qreal kHaloGrowth = 6.0;

// The diameter of a kind's core dot (item units). `kind` is MapPoint::Kind.
qreal coreDiameter(quint8 kind);

// One pixel a halo can reach: its index in the image, how far beyond the
// nearest core it lies (1/16 pixel steps, counted from one pixel inside the
// core's edge) and that pin's kind.
struct Reach {
    quint32 offset;
    quint16 beyond;
    quint8 kind;
};

constexpr int kSteps = 16;
constexpr int kBias = kSteps; // beyond = (distance past the core's edge + 1 px) * kSteps

struct Halos {
    QSize pixels;
    qreal dpr = 1;
    // Sorted by beyond, then by offset: the pixels a frame rewrites are one
    // run of this list, visited in memory order within each step.
    std::vector<Reach> reach;
};

// Where each pin's halo can reach, at `dpr` device pixels per item unit.
// `kinds[i]` is the kind of the pin at `places[i]` (item units).
std::shared_ptr<const Halos> reachOf(const QList<QPointF> &places, const std::vector<quint8> &kinds, QSizeF size,
                                     qreal dpr);

// The dots, their glow and, when `selected` is a pin, the ring around it.
QImage still(const QList<QPointF> &places, const std::vector<quint8> &kinds, int selected, QSizeF size, qreal dpr);

// The halos at pulse value t, at full strength (the frame applies the
// pulse's opacity): a pixel is covered as far as it lies within
// core / 2 + kHaloGrowth * t of its nearest pin, with one pixel of soft edge.
class HaloFrame {
public:
    explicit HaloFrame(std::shared_ptr<const Halos> halos);

    // Brings the image to pulse value `t` (0…1), rewriting only what changes.
    void moveTo(qreal t);
    const QImage &image() const { return m_image; }

private:
    std::shared_ptr<const Halos> m_halos;
    QImage m_image;
    // The halo edge the image shows, in device pixels past the core's edge;
    // below -1.5 nothing is covered.
    qreal m_edge = -2;
};

} // namespace pin_art
} // namespace orvane
