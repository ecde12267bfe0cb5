// The network map: what the screen shows from the nodes' map answers (counts,
// the selected pin's card, a map that reached nobody), its reloads, its pins
// item, and the world drawing the pins are placed on.

#include "screens/map/map_pins.h"
#include "screens/map/network_map_screen.h"
#include "screens/map/pin_art.h"
#include "services/mesh/node_directory.h"
#include "support/await.h"
#include "support/fake_router.h"
#include "support/http_test_server.h"

#ifdef ORVANE_HAVE_DEVNODE
#include "devnode.h"
#include "support/local_node.h"
#endif

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QSignalSpy>
#include <QSvgRenderer>
#include <gtest/gtest.h>

#include <memory>
#include <tuple>

using namespace orvane;
using namespace orvane::test;

namespace map_screen_test {

QByteArray pointsBody(const QByteArray &points)
{
    return "{\"points\":[" + points + "]}";
}

class MapScreenTest : public ::testing::Test {
protected:
    void SetUp() override { NodeDirectory::_reset(); }
    void TearDown() override
    {
        delete screen;
        NodeDirectory::_reset();
    }

    NetworkMapScreen *open(const QStringList &nodes)
    {
        NodeDirectory::replaceCurrent(nodes);
        screen = new NetworkMapScreen(&router);
        screen->start();
        return screen;
    }

    // Waits for the next load to be applied.
    void waitLoad()
    {
        QSignalSpy spy(screen, &NetworkMapScreen::loadFinished);
        ASSERT_TRUE(spy.wait(30000)) << "no load finished";
    }

    FakeRouter router;
    QPointer<NetworkMapScreen> screen;
};

TEST_F(MapScreenTest, CountsEachKindAndDescribesTheSelectedPin)
{
    HttpTestServer node;
    node.route(QStringLiteral("/mesh/map"),
               HttpReply::json(
                   200, pointsBody(R"({"kind":"node","lat":51.50,"lon":-0.1200,"label":"orvane-uk","city":"London"},)"
                                   R"({"kind":"storage","lat":35.7,"lon":139.7,"label":"vault-7"},)"
                                   R"({"lat":-33.9,"lon":151.2},)"
                                   R"({"kind":"phone","lat":1.35,"lon":103.8,"city":"Singapore"},)"
                                   R"({"kind":"node","lat":"north","lon":0})")));
    open({node.base()});
    EXPECT_TRUE(screen->loading());
    waitLoad();
    EXPECT_FALSE(screen->loading());
    EXPECT_FALSE(screen->noAnswer());
    EXPECT_EQ(screen->pointCount(), 4);
    EXPECT_EQ(screen->accessText(), QStringLiteral("1 access nodes"));
    EXPECT_EQ(screen->storageText(), QStringLiteral("1 storage"));
    EXPECT_EQ(screen->peerText(), QStringLiteral("2 peers"));

    struct Card {
        int index;
        QString kind;
        QColor colour;
        QString label, city, coordinates;
        bool publicNode;
    } cards[] = {
        // The numbers as JSON gives them back: 51.50 reads as 51.5.
        {0, "ACCESS NODE", QColor(0x38, 0xBD, 0xF8), "orvane-uk", "London", "51.5, -0.12", true},
        {1, "STORAGE NODE", QColor(0xFB, 0xBF, 0x24), "vault-7", "", "35.7, 139.7", false},
        {2, "PEER", QColor(0xA8, 0x55, 0xF7), "", "", "-33.9, 151.2", false},
        {3, "PEER", QColor(0xA8, 0x55, 0xF7), "", "Singapore", "1.35, 103.8", false},
    };
    for (const Card &c : cards) {
        screen->select(c.index);
        EXPECT_TRUE(screen->hasSelection());
        EXPECT_EQ(screen->selectedKindLabel(), c.kind) << c.index;
        EXPECT_EQ(screen->selectedColor(), c.colour) << c.index;
        EXPECT_EQ(screen->selectedLabel(), c.label) << c.index;
        EXPECT_EQ(screen->selectedCity(), c.city) << c.index;
        EXPECT_EQ(screen->selectedCoordinates(), c.coordinates) << c.index;
        EXPECT_EQ(screen->selectedPublic(), c.publicNode) << c.index;
    }
    screen->clearSelection();
    EXPECT_FALSE(screen->hasSelection());
    EXPECT_TRUE(screen->selectedKindLabel().isEmpty());
    screen->select(99);
    EXPECT_FALSE(screen->hasSelection());
}

TEST_F(MapScreenTest, WhenNoNodeAnswersTheScreenSaysSo)
{
    HttpTestServer broken;
    broken.route(QStringLiteral("/mesh/map"), HttpReply::json(503, "{}"));
    open({closedLoopbackUrl(), broken.base()});
    waitLoad();
    EXPECT_FALSE(screen->loading());
    EXPECT_TRUE(screen->noAnswer());
    EXPECT_EQ(screen->pointCount(), 0);

    // One node answering with nothing on it is an empty network, not silence.
    broken.route(QStringLiteral("/mesh/map"), HttpReply::json(200, R"({"points":[]})"));
    screen->reload();
    waitLoad();
    EXPECT_FALSE(screen->noAnswer());
    EXPECT_EQ(screen->accessText(), QStringLiteral("0 access nodes"));
}

TEST_F(MapScreenTest, ATickWhileALoadRunsIsSkipped)
{
    HttpTestServer slow;
    int served = 0;
    slow.setHandler([&](const HttpRequest &) {
        ++served;
        HttpReply reply = HttpReply::json(200, pointsBody(R"({"lat":1,"lon":1})"));
        reply.delayMs = 800;
        return reply;
    });
    open({slow.base()});
    screen->setReloadInterval(std::chrono::milliseconds(50));
    EXPECT_TRUE(screen->reloadActive());
    // Several ticks and a manual reload pass while the first load waits.
    screen->reload();
    ASSERT_TRUE(eventually([&] { return screen->loadsSkipped() >= 3; }));
    EXPECT_EQ(screen->loadsStarted(), 1);
    EXPECT_EQ(served, 1);
    waitLoad();
    EXPECT_EQ(screen->pointCount(), 1);
    // After it, the timer starts the next one.
    ASSERT_TRUE(eventually([&] { return screen->loadsStarted() == 2; }));
    screen->back();
    EXPECT_FALSE(screen->reloadActive());
}

TEST_F(MapScreenTest, TheSelectionFollowsItsPointAndGoesWithIt)
{
    HttpTestServer node;
    QByteArray body = pointsBody(R"({"kind":"node","lat":1,"lon":1,"label":"a"},)"
                                 R"({"kind":"node","lat":2,"lon":2,"label":"b"},)"
                                 R"({"kind":"node","lat":3,"lon":3,"label":"c"})");
    node.setHandler([&](const HttpRequest &) { return HttpReply::json(200, body); });
    open({node.base()});
    waitLoad();
    screen->select(2);
    ASSERT_EQ(screen->selectedLabel(), QStringLiteral("c"));

    // "a" is gone: "c" moves up a place and stays selected.
    body = pointsBody(R"({"kind":"node","lat":2,"lon":2,"label":"b"},)"
                      R"({"kind":"node","lat":3,"lon":3,"label":"c"})");
    QSignalSpy selection(screen.data(), &NetworkMapScreen::selectionChanged);
    screen->reload();
    waitLoad();
    EXPECT_EQ(screen->selected(), 1);
    EXPECT_EQ(screen->selectedLabel(), QStringLiteral("c"));

    // "c" is gone: nothing is selected, not whatever took its place.
    body = pointsBody(R"({"kind":"node","lat":2,"lon":2,"label":"b"},)"
                      R"({"kind":"node","lat":4,"lon":4,"label":"d"})");
    screen->reload();
    waitLoad();
    EXPECT_FALSE(screen->hasSelection());
    EXPECT_TRUE(screen->selectedCoordinates().isEmpty());
    EXPECT_GE(selection.count(), 2);
}

TEST_F(MapScreenTest, AScreenClosedDuringALoadIgnoresItsEnd)
{
    HttpTestServer slow;
    HttpReply reply = HttpReply::json(200, pointsBody(R"({"lat":1,"lon":1})"));
    reply.delayMs = 300;
    slow.route(QStringLiteral("/mesh/map"), reply);
    open({slow.base()});
    ASSERT_TRUE(eventually([&] { return slow.requests().size() == 1; }));
    delete screen.data();
    // The load ends against nobody; waiting past it must not touch the screen.
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 600)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_TRUE(screen.isNull());
}

#ifdef ORVANE_HAVE_DEVNODE
TEST_F(MapScreenTest, ThePinsOfSeveralNodesInDirectoryOrder)
{
    auto placed = [](const char *label, const char *city, double lat, double lon) {
        return [=](devnode::NodeConfig &cfg) {
            cfg.label = label;
            cfg.city = city;
            cfg.lat = lat;
            cfg.lon = lon;
        };
    };
    LocalNode tokyo(placed("orvane-east", "Tokyo", 35.68, 139.65));
    LocalNode london(placed("orvane-uk", "London", 51.51, -0.13));
    // A second node that says it stands exactly where the London one does.
    LocalNode twin(placed("orvane-uk-twin", "London", 51.51, -0.13));
    LocalNode sydney(placed("orvane-au", "Sydney", -33.87, 151.21));
    open({tokyo.url(), london.url(), twin.url(), sydney.url()});
    waitLoad();
    ASSERT_EQ(screen->pointCount(), 3);
    QStringList labels;
    for (const MapPoint &p : screen->points())
        labels << p.label;
    EXPECT_EQ(labels, QStringList({"orvane-east", "orvane-uk", "orvane-au"}));
    EXPECT_EQ(screen->accessText(), QStringLiteral("3 access nodes"));
    screen->select(1);
    EXPECT_EQ(screen->selectedCity(), QStringLiteral("London"));
    EXPECT_EQ(screen->selectedCoordinates(), QStringLiteral("51.51, -0.13"));
    EXPECT_TRUE(screen->selectedPublic());
}
#endif

// ---- the pins item ----

TEST_F(MapScreenTest, PinsArePlacedOnLoadAndResizeAndTapsFindTheTopmost)
{
    HttpTestServer node;
    const QByteArray storage = R"({"kind":"storage","lat":40.0,"lon":-74.0})";
    node.route(QStringLiteral("/mesh/map"), HttpReply::json(200, pointsBody(R"({"kind":"node","lat":0.0,"lon":0.0},)"
                                                                            R"({"kind":"peer","lat":0.0,"lon":0.0},)" +
                                                                            storage)));
    open({node.base()});
    waitLoad();
    MapPins pins;
    pins.setScreen(screen);
    pins.setSize(QSizeF(2000, 857));
    ASSERT_EQ(pins.placed().size(), 3);
    EXPECT_EQ(pins.placed()[0], QPointF(1005, 503.9));
    // The second pin, fanned out, still covers the first one's place: a tap
    // there finds the one drawn on top (the later one); beside the first pin,
    // away from the second, the first.
    EXPECT_EQ(pins.pinAt(QPointF(1005, 503.9)), 1);
    EXPECT_EQ(pins.pinAt(QPointF(1015, 493.9)), 0);
    EXPECT_EQ(pins.pinAt(pins.placed()[1]), 1);
    EXPECT_EQ(pins.pinAt(MeshMap::project(40, -74, QSizeF(2000, 857)) + QPointF(12, -12)), 2);
    EXPECT_EQ(pins.pinAt(QPointF(10, 10)), -1);

    pins.setSize(QSizeF(1000, 428.5));
    EXPECT_EQ(pins.placed()[0], QPointF(502.5, 251.95));

    // A new load places the new points.
    node.route(QStringLiteral("/mesh/map"),
               HttpReply::json(200, pointsBody(R"({"kind":"peer","lat":0.0,"lon":0.0},)" + storage)));
    screen->reload();
    waitLoad();
    EXPECT_EQ(pins.placed().size(), 2);
}

// ---- the pins' halos ----

// The halos at t drawn from nothing: what a frame moved there step by step
// must show.
QImage halosAfresh(const std::shared_ptr<const pin_art::Halos> &reach, qreal t)
{
    pin_art::HaloFrame frame(reach);
    frame.moveTo(t);
    return frame.image();
}

TEST(PinHalos, EachHaloReachesHalfItsCorePlusSixTimesThePulseAndNoFurther)
{
    struct Case {
        MapPoint::Kind kind;
        qreal t, dpr;
    } cases[] = {
        {MapPoint::Kind::Peer, 0, 1},       {MapPoint::Kind::Peer, 0.5, 1},   {MapPoint::Kind::Node, 1, 1},
        {MapPoint::Kind::Storage, 0.25, 2}, {MapPoint::Kind::Node, 0.8, 1.5},
    };
    for (const Case &c : cases) {
        const QPointF centre(40, 40);
        const auto reach = pin_art::reachOf({centre}, {quint8(c.kind)}, QSizeF(80, 80), c.dpr);
        const QImage halos = halosAfresh(reach, c.t);
        ASSERT_EQ(halos.size(), QSize(80, 80) * c.dpr);
        const qreal radius = pin_art::coreDiameter(quint8(c.kind)) / 2 + 6 * c.t;
        // The pixel whose centre lies within half a pixel of `distance` to
        // the right of the pin, and the ones above and to the left.
        auto alphasAt = [&](qreal distance) {
            const int near = int(std::floor((centre.x() + distance) * c.dpr));
            const int far = int(std::floor((centre.x() - distance) * c.dpr));
            const int row = int(centre.y() * c.dpr);
            return std::array{qAlpha(halos.pixel(near, row)), qAlpha(halos.pixel(far, row)),
                              qAlpha(halos.pixel(row, far))};
        };
        const std::string what =
            QStringLiteral("kind %1, t %2, dpr %3").arg(int(c.kind)).arg(c.t).arg(c.dpr).toStdString();
        for (const int alpha : alphasAt(radius - 1))
            EXPECT_EQ(alpha, 255) << what;
        for (const int alpha : alphasAt(radius + 1))
            EXPECT_EQ(alpha, 0) << what;
        // In the kind's colour, at full strength (the frame fades it).
        const QColor inside = halos.pixelColor(int(centre.x() * c.dpr), int(centre.y() * c.dpr));
        EXPECT_EQ(inside.rgba(), NetworkMapScreen::colorFor(c.kind).rgba()) << what;
    }
}

TEST(PinHalos, WhereHalosMeetTheNearerPinsColourShows)
{
    const auto reach =
        pin_art::reachOf({QPointF(30, 40), QPointF(42, 40)},
                         {quint8(MapPoint::Kind::Peer), quint8(MapPoint::Kind::Node)}, QSizeF(80, 80), 1);
    const QImage halos = halosAfresh(reach, 1);
    const QRgb peer = NetworkMapScreen::colorFor(MapPoint::Kind::Peer).rgba();
    const QRgb node = NetworkMapScreen::colorFor(MapPoint::Kind::Node).rgba();
    EXPECT_EQ(halos.pixel(33, 40), peer); // 3.5 from the peer, 8.5 from the node
    EXPECT_EQ(halos.pixel(38, 40), node); // 8.5 past the peer's core edge, 4.5 past the node's
    EXPECT_EQ(halos.pixel(23, 40), peer); // 4 past the peer's core edge, 15 from the node
    EXPECT_EQ(halos.pixel(50, 40), node);
}

TEST(PinHalos, AFrameMovedStepByStepShowsWhatOneDrawnAfreshShows)
{
    // Overlapping halos of every kind, one pin half off the map's edge.
    const QList<QPointF> places{QPointF(20, 20), QPointF(27, 22), QPointF(24, 30), QPointF(2, 40), QPointF(60, 10)};
    const std::vector<quint8> kinds{0, 1, 2, 2, 0};
    std::vector<qreal> slowCycle;
    for (int i = 0; i <= 130; ++i) // 60 frames a second, past the cycle's end
        slowCycle.push_back(qreal(i % 120) / 120);
    const std::vector<std::vector<qreal>> runs{
        {0, 0.1, 0.35, 0.9, 0.05, 0.5, 1, 0, 1},
        {0.7, 0.7, 0.2},
        slowCycle,
    };
    for (const qreal dpr : {1.0, 2.0}) {
        const auto reach = pin_art::reachOf(places, kinds, QSizeF(70, 50), dpr);
        for (const auto &run : runs) {
            pin_art::HaloFrame frame(reach);
            for (const qreal t : run) {
                frame.moveTo(t);
                ASSERT_EQ(frame.image(), halosAfresh(reach, t)) << "t " << t << ", dpr " << dpr;
            }
        }
    }
}

TEST(PinHalos, NoPinsOrNoRoomDrawNothing)
{
    for (const QSizeF size : {QSizeF(0, 0), QSizeF(50, 0), QSizeF(50, 50)}) {
        const auto reach = pin_art::reachOf({}, {}, size, 1);
        EXPECT_TRUE(reach->reach.empty());
        pin_art::HaloFrame frame(reach);
        frame.moveTo(0.5);
        QImage clear(frame.image().size(), QImage::Format_ARGB32_Premultiplied);
        clear.fill(Qt::transparent);
        EXPECT_EQ(frame.image().convertToFormat(QImage::Format_ARGB32_Premultiplied), clear);
    }
    // A pin far off the map reaches nothing on it.
    EXPECT_TRUE(pin_art::reachOf({QPointF(-100, -100)}, {0}, QSizeF(50, 50), 1)->reach.empty());
}

// ---- the world drawing ----

TEST(WorldMapDrawing, PinsOfTheReferenceCitiesLandOnLand)
{
    QSvgRenderer svg(QStringLiteral(":/Orvane/Map/world.svg"));
    ASSERT_TRUE(svg.isValid());
    EXPECT_EQ(svg.viewBoxF(), QRectF(0, 0, 2000, 857));
    QImage image(2000, 857, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        svg.render(&painter);
    }
    const QSizeF size(2000, 857);
    // Land under the pin's core dot (7 units across).
    auto landUnderPin = [&](double lat, double lon) {
        const QPointF c = MeshMap::project(lat, lon, size);
        for (int dy = -3; dy <= 3; ++dy)
            for (int dx = -3; dx <= 3; ++dx)
                if (dx * dx + dy * dy <= 9 && qAlpha(image.pixel(int(c.x()) + dx, int(c.y()) + dy)) > 128)
                    return true;
        return false;
    };
    struct Place {
        const char *name;
        double lat, lon;
        bool land;
    } places[] = {
        {"London", 51.5074, -0.1278, true},
        {"New York", 40.7128, -74.0060, true},
        {"Tokyo", 35.6762, 139.6503, true},
        {"Sydney", -33.8688, 151.2093, true},
        {"São Paulo", -23.5505, -46.6333, true},
        {"Singapore", 1.3521, 103.8198, true},
        // Inland, far from any coast.
        {"Sahara", 23.0, 10.0, true},
        {"Siberia", 62.0, 100.0, true},
        // Open sea: nothing drawn over it.
        {"mid-Atlantic", 30.0, -40.0, false},
        {"mid-Pacific", 0.0, -150.0, false},
        {"Indian Ocean", -20.0, 80.0, false},
        {"Gulf of Guinea", 0.0, 0.0, false},
    };
    for (const Place &p : places)
        EXPECT_EQ(landUnderPin(p.lat, p.lon), p.land) << p.name;

    // Both edge bands show land (the drawing repeats the world past ±180°):
    // Chukotka's east at the left, Alaska's west at the right.
    auto landInColumns = [&](int x0, int x1) {
        for (int x = x0; x < x1; ++x)
            for (int y = 0; y < 857; ++y)
                if (qAlpha(image.pixel(x, y)) > 128)
                    return true;
        return false;
    };
    EXPECT_TRUE(landInColumns(0, 60));
    EXPECT_TRUE(landInColumns(1950, 2000));
}

} // namespace map_screen_test
