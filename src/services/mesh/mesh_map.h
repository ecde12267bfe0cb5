#pragma once

// The live network as map points: every known node's /mesh/map, merged, and
// where each point goes on the world drawing.

#include <QCoro/QCoroTask>
#include <QList>
#include <QPointF>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <optional>

namespace orvane {

// One pin of the map, as a node reported it.
struct MapPoint {
    enum class Kind { Node, Storage, Peer };

    // The node's `kind` text ("" when absent or not a text).
    QString kindText;
    Kind kind = Kind::Peer;
    double lat = 0;
    double lon = 0;
    // The numbers as they were written in the answer ("51.5", "-0.12").
    QString latText;
    QString lonText;
    // Plain text, cut to kMaxTextChars; empty when absent.
    QString label;
    QString city;
    // kind ":" lat ":" lon, in their text forms: two nodes that report the
    // same thing at the same place give the same key.
    QString key;
};

// What one round of asking the nodes gave.
struct MeshMapLoad {
    QList<MapPoint> points;
    // Nodes asked, and nodes that answered 200 with a JSON object.
    int asked = 0;
    int answered = 0;
};

class MeshMap {
public:
    // Requests in flight at one time.
    static constexpr int kMaxParallel = 4;
    // Elements of one node's `points` list looked at; the rest are ignored.
    static constexpr int kMaxPointsPerNode = 5000;
    // Points kept from all nodes together.
    static constexpr int kMaxPoints = 20000;
    // A label or city longer than this is cut; the view elides what still
    // does not fit.
    static constexpr int kMaxTextChars = 120;

    // The drawing's size in its own units.
    static constexpr double kMapWidth = 2000.0;
    static constexpr double kMapHeight = 857.0;
    // Side of the square cells in which pins at the same place fan out.
    static constexpr double kCell = 14.0;
    static constexpr double kFanRadius = 15.0;
    static constexpr double kFanAngle = 2.2;

    // Asks every URL for its map (kMaxParallel at a time) and merges the
    // answers in the order of `urls`: the first occurrence of a key wins.
    static QCoro::Task<MeshMapLoad> load(QStringList urls);
    // One node's points, or nothing when it did not answer usably.
    static QCoro::Task<std::optional<QList<MapPoint>>> fetchOne(QString base);
    // The points of one answer body, or nothing when the body is not a JSON
    // object. Elements that are not objects, or whose lat or lon is not a
    // finite number, are skipped.
    static std::optional<QList<MapPoint>> parse(const QByteArray &body);
    // Joins per-node lists (in directory order; nothing for a node that did
    // not answer), keeping the first point of each key.
    static MeshMapLoad merge(const QList<std::optional<QList<MapPoint>>> &answers);

    // The largest map of the drawing's proportions that fits `available`.
    static QSizeF fit(QSizeF available);
    // Where a position lies on a map of `size`, before any fanning out.
    static QPointF project(double lat, double lon, QSizeF size);
    // The centre of every point's pin on a map of `size`, in list order:
    // points that fall in the same cell fan out on a spiral.
    static QList<QPointF> place(const QList<MapPoint> &points, QSizeF size);
};

} // namespace orvane
