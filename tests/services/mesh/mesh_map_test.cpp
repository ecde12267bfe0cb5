#include "services/mesh/mesh_map.h"
#include "support/await.h"
#include "support/http_test_server.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

using namespace orvane;
using namespace orvane::test;

namespace mesh_map_test {

// The drawing's own units: a map exactly as large as the drawing.
const QSizeF kDrawing(2000, 857);

QByteArray pointsBody(const QByteArray &points)
{
    return "{\"points\":[" + points + "]}";
}

QList<MapPoint> parsed(const QByteArray &body)
{
    const auto points = MeshMap::parse(body);
    EXPECT_TRUE(points.has_value()) << body.toStdString();
    return points.value_or(QList<MapPoint>());
}

MapPoint at(double lat, double lon, const QString &kind = QStringLiteral("node"))
{
    MapPoint p;
    p.kindText = kind;
    p.lat = lat;
    p.lon = lon;
    return p;
}

// ---- placement ----

TEST(MeshMapPlacement, PositionsLandWhereTheDrawingPutsThem)
{
    // Expected places worked out by hand in drawing units; the cities are the
    // ones whose land the drawing is checked against.
    struct Case {
        const char *name;
        double lat, lon;
        double x, y;
    } cases[] = {
        {"origin", 0, 0, 1005.0, 503.9},
        {"London", 51.5074, -0.1278, 1004.334, 178.270},
        {"New York", 40.7128, -74.0060, 619.207, 246.514},
        {"Tokyo", 35.6762, 139.6503, 1732.997, 278.355},
        {"Sydney", -33.8688, 151.2093, 1793.254, 718.019},
        {"São Paulo", -23.5505, -46.6333, 761.901, 652.786},
        {"Singapore", 1.3521, 103.8198, 1546.213, 495.352},
        // Past the drawing's ends the clamp holds a point at the edge.
        {"far east", 10, 250, 2000.0, 440.68},
        {"far west", 10, -250, 0.0, 440.68},
        {"beyond the pole", 95, 0, 1005.0, 0.0},
        {"far south", -80, 0, 1005.0, 857.0},
    };
    for (const Case &c : cases) {
        const QPointF p = MeshMap::project(c.lat, c.lon, kDrawing);
        EXPECT_NEAR(p.x(), c.x, 0.01) << c.name;
        EXPECT_NEAR(p.y(), c.y, 0.01) << c.name;
    }
    // On a smaller map the same place in proportion: (0, 0) lies at
    // 1005/2000 of the width and 503.9/857 of the height.
    const QPointF half = MeshMap::project(0, 0, QSizeF(1000, 428.5));
    EXPECT_NEAR(half.x(), 502.5, 1e-9);
    EXPECT_NEAR(half.y(), 251.95, 1e-9);
}

TEST(MeshMapPlacement, PointsSharingACellFanOutOnASpiral)
{
    // Three at one place, a fourth a cell away, a fifth in the first cell
    // but not at the same spot (the cell decides, not the exact place).
    const QList<MapPoint> points = {at(0, 0), at(0, 0, "storage"), at(0, 0, ""), at(0, 10), at(0.3, 0.3)};
    const QList<QPointF> placed = MeshMap::place(points, kDrawing);
    ASSERT_EQ(placed.size(), 5);
    const QPointF origin(1005.0, 503.9);
    EXPECT_NEAR(placed[0].x(), origin.x(), 1e-9);
    EXPECT_NEAR(placed[0].y(), origin.y(), 1e-9);
    EXPECT_NEAR(placed[1].x(), origin.x() + 15 * std::cos(2.2), 1e-9);
    EXPECT_NEAR(placed[1].y(), origin.y() + 15 * std::sin(2.2), 1e-9);
    EXPECT_NEAR(placed[2].x(), origin.x() + 15 * std::cos(4.4), 1e-9);
    EXPECT_NEAR(placed[2].y(), origin.y() + 15 * std::sin(4.4), 1e-9);
    EXPECT_NEAR(placed[3].x(), 1005.0 + 52.13, 1e-9);
    EXPECT_NEAR(placed[3].y(), origin.y(), 1e-9);
    const QPointF fifth = MeshMap::project(0.3, 0.3, kDrawing);
    EXPECT_NEAR(placed[4].x(), fifth.x() + 15 * std::cos(6.6), 1e-9);
    EXPECT_NEAR(placed[4].y(), fifth.y() + 15 * std::sin(6.6), 1e-9);
}

TEST(MeshMapPlacement, CellsRoundHalvesAwayFromZero)
{
    // On a map 35 wide a point held at the east edge lies at x = 35, exactly
    // two and a half cells: it opens cell 3 of its own. Rounding halves to
    // even would put it in cell 2 with the point at x = 30 and fan it out.
    const QSizeF narrow(35, 857);
    const double lonAt30 = (30.0 / 35.0 * 2000.0 - 1005.0) / 5.213;
    const QList<MapPoint> points = {at(0, lonAt30), at(0, 250)};
    const QList<QPointF> placed = MeshMap::place(points, narrow);
    EXPECT_NEAR(placed[0].x(), 30.0, 1e-9);
    EXPECT_EQ(placed[1], QPointF(35.0, 503.9));
}

TEST(MeshMapPlacement, TheMapFitsTheSpaceWithTheDrawingsProportions)
{
    struct Case {
        QSizeF available;
        QSizeF fitted;
    } cases[] = {
        {{2000, 2000}, {2000, 857}},              // tall: full width
        {{1000, 300}, {300 * 2000.0 / 857, 300}}, // wide: full height
        {{1280, 720}, {1280, 548.48}},
        {{0, 500}, {0, 0}},
    };
    for (const Case &c : cases) {
        const QSizeF fitted = MeshMap::fit(c.available);
        EXPECT_NEAR(fitted.width(), c.fitted.width(), 0.01);
        EXPECT_NEAR(fitted.height(), c.fitted.height(), 0.01);
    }
}

// ---- reading one answer ----

TEST(MeshMapAnswer, KeepsOnlyObjectsWithFiniteNumbers)
{
    const QList<MapPoint> points =
        parsed(pointsBody(R"({"kind":"node","lat":51.5,"lon":-0.12,"label":"orvane-uk","city":"London"},)"
                          R"(7, "text", null, [1,2],)"
                          R"({"kind":"node","lat":"51.5","lon":0},)"
                          R"({"kind":"node","lat":true,"lon":0},)"
                          R"({"kind":"node","lon":3},)"
                          R"({"lat":-33.9,"lon":151.2},)"
                          R"({"kind":"storage","lat":0,"lon":0},)"
                          R"({"kind":42,"lat":1,"lon":2},)"
                          R"({"kind":"relay","lat":1,"lon":2})"));
    ASSERT_EQ(points.size(), 5);
    EXPECT_EQ(points[0].kind, MapPoint::Kind::Node);
    EXPECT_EQ(points[0].label, QStringLiteral("orvane-uk"));
    EXPECT_EQ(points[0].city, QStringLiteral("London"));
    EXPECT_EQ(points[0].latText, QStringLiteral("51.5"));
    EXPECT_EQ(points[0].lonText, QStringLiteral("-0.12"));
    EXPECT_EQ(points[0].key, QStringLiteral("node:51.5:-0.12"));
    // No kind, another type of kind, an unknown kind: all peers.
    EXPECT_EQ(points[1].kind, MapPoint::Kind::Peer);
    EXPECT_EQ(points[1].key, QStringLiteral("null:-33.9:151.2"));
    EXPECT_EQ(points[2].kind, MapPoint::Kind::Storage);
    EXPECT_EQ(points[3].kind, MapPoint::Kind::Peer);
    EXPECT_EQ(points[3].key, QStringLiteral("42:1:2"));
    EXPECT_EQ(points[4].kind, MapPoint::Kind::Peer);
}

TEST(MeshMapAnswer, LabelsArePlainBoundedText)
{
    const QByteArray longLabel(5000, 'x');
    const QList<MapPoint> points =
        parsed(pointsBody(R"({"lat":1,"lon":1,"label":"<b>two</b>\nlines\u2028here","city":7},)"
                          R"({"lat":2,"lon":2,"label":")" +
                          longLabel + R"("})"));
    ASSERT_EQ(points.size(), 2);
    // Kept as the characters they are (the view shows them as plain text),
    // line breaks flattened; a city that is not a text is none.
    EXPECT_EQ(points[0].label, QStringLiteral("<b>two</b> lines here"));
    EXPECT_TRUE(points[0].city.isEmpty());
    EXPECT_EQ(points[1].label.size(), MeshMap::kMaxTextChars);
}

TEST(MeshMapAnswer, WhatCountsAsAnAnswer)
{
    struct Case {
        const char *body;
        bool answer;
        int points;
    } cases[] = {
        {R"({"points":[]})", true, 0},
        {R"({})", true, 0},                 // no list: nothing to show, but the node answered
        {R"({"points":{"a":1}})", true, 0}, // not a list
        {R"([])", false, 0},
        {R"("points")", false, 0},
        {"<html>busy</html>", false, 0},
        // A number past the range of doubles is no JSON this reader accepts:
        // the whole answer goes, so no infinite position reaches the map.
        {R"({"points":[{"lat":1e999,"lon":0}]})", false, 0},
        {"", false, 0},
    };
    for (const Case &c : cases) {
        const auto points = MeshMap::parse(QByteArray(c.body));
        EXPECT_EQ(points.has_value(), c.answer) << c.body;
        if (points)
            EXPECT_EQ(points->size(), c.points) << c.body;
    }
}

TEST(MeshMapAnswer, OneNodeGivesAtMostItsShareOfPoints)
{
    QByteArray many;
    for (int i = 0; i < MeshMap::kMaxPointsPerNode + 50; ++i)
        many += (i ? "," : "") + QByteArray(R"({"kind":"peer","lat":)") + QByteArray::number(i % 80) + R"(,"lon":)" +
                QByteArray::number(i / 80) + "}";
    EXPECT_EQ(parsed(pointsBody(many)).size(), MeshMap::kMaxPointsPerNode);
}

// ---- asking the nodes ----

HttpReply mapReply(const QByteArray &points, int delayMs = 0)
{
    HttpReply reply = HttpReply::json(200, pointsBody(points));
    reply.delayMs = delayMs;
    return reply;
}

TEST(MeshMapLoading, MergesInDirectoryOrderAndTheFirstOccurrenceWins)
{
    // The first node answers last: its points still come first, and its
    // label for the shared point is the one kept.
    HttpTestServer first, second, broken, third;
    first.route(QStringLiteral("/mesh/map"),
                mapReply(R"({"kind":"node","lat":51.5,"lon":-0.12,"label":"first"},{"lat":10,"lon":10})", 300));
    second.route(
        QStringLiteral("/mesh/map"),
        mapReply(R"({"kind":"node","lat":51.5,"lon":-0.12,"label":"second"},{"kind":"storage","lat":1,"lon":1})"));
    broken.route(QStringLiteral("/mesh/map"), HttpReply::json(500, pointsBody(R"({"lat":5,"lon":5})")));
    // Same place, other kind: a point of its own.
    third.route(QStringLiteral("/mesh/map"),
                mapReply(R"({"kind":"storage","lat":51.5,"lon":-0.12},{"lat":10,"lon":10})"));

    const MeshMapLoad load = await(MeshMap::load(
        {first.base(), second.base() + QStringLiteral("/"), broken.base(), closedLoopbackUrl(), third.base()}));
    EXPECT_EQ(load.asked, 5);
    EXPECT_EQ(load.answered, 3);
    QStringList keys;
    for (const MapPoint &p : load.points)
        keys << p.key;
    EXPECT_EQ(keys, QStringList({"node:51.5:-0.12", "null:10:10", "storage:1:1", "storage:51.5:-0.12"}));
    EXPECT_EQ(load.points[0].label, QStringLiteral("first"));
    // A trailing slash is not doubled, and nothing but a plain GET is sent.
    ASSERT_EQ(second.requests().size(), 1);
    EXPECT_EQ(second.requests()[0].path, QStringLiteral("/mesh/map"));
    EXPECT_EQ(second.requests()[0].method, QByteArray("GET"));
    EXPECT_FALSE(second.requests()[0].headers.contains("authorization"));
}

TEST(MeshMapLoading, AnOversizedAnswerIsSkipped)
{
    // A valid answer, but larger than a map answer may be.
    QByteArray padding(1200 * 1024, ' ');
    HttpTestServer big, small;
    big.route(QStringLiteral("/mesh/map"),
              HttpReply::json(200, "{\"points\":[{\"lat\":1,\"lon\":1}]," + padding + "\"x\":1}"));
    small.route(QStringLiteral("/mesh/map"), mapReply(R"({"lat":2,"lon":2})"));
    const MeshMapLoad load = await(MeshMap::load({big.base(), small.base()}));
    EXPECT_EQ(load.answered, 1);
    ASSERT_EQ(load.points.size(), 1);
    EXPECT_EQ(load.points[0].key, QStringLiteral("null:2:2"));
}

TEST(MeshMapLoading, AsksAFewNodesAtATime)
{
    // Eight slow nodes: the first requests all arrive together, but never more
    // than the bound before one of them has answered.
    std::vector<std::unique_ptr<HttpTestServer>> servers;
    QStringList urls;
    for (int i = 0; i < 8; ++i) {
        servers.push_back(std::make_unique<HttpTestServer>());
        servers.back()->route(QStringLiteral("/mesh/map"),
                              mapReply("{\"lat\":" + QByteArray::number(i) + ",\"lon\":0}", 700));
        urls << servers.back()->base();
    }
    auto arrived = [&] {
        int n = 0;
        for (const auto &s : servers)
            n += int(s->requests().size());
        return n;
    };
    auto loading = MeshMap::load(urls);
    ASSERT_TRUE(eventually([&] { return arrived() == MeshMap::kMaxParallel; }));
    // Well inside the answers' delay: no fifth request yet.
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 300)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(arrived(), MeshMap::kMaxParallel);
    const MeshMapLoad load = await(std::move(loading));
    EXPECT_EQ(arrived(), 8);
    ASSERT_EQ(load.points.size(), 8);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(load.points[i].lat, i);
}

} // namespace mesh_map_test
