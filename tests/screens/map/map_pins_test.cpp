// The network map's pins in a real window, drawn the way the app draws on a
// machine without a GPU: what a pulse frame redoes, what the halos look like
// on screen, and that the GPU way of drawing (textures) shows the same.
#include "fake_node/fake_node.h"
#include "orvane_app.h"
#include "platform/memory/memory_platform.h"
#include "renderer_choice.h"
#include "screen_samples.h"
#include "screens/map/map_pins.h"
#include "screens/map/network_map_screen.h"
#include "services/mesh/mesh_map.h"
#include "services/mesh/node_directory.h"

#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

#include <cmath>
#include <memory>

using namespace orvane;

class MapPinsTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<MemoryPlatform> m_platform;
    std::unique_ptr<OrvaneApp> m_app;
    std::unique_ptr<fake::FakeNode> m_node;
    QPointer<NetworkMapScreen> m_screen;

    static MapPoint point(double lat, double lon, MapPoint::Kind kind)
    {
        MapPoint p;
        p.lat = lat;
        p.lon = lon;
        p.kind = kind;
        p.kindText = kind == MapPoint::Kind::Node      ? QStringLiteral("node")
                     : kind == MapPoint::Kind::Storage ? QStringLiteral("storage")
                                                       : QString();
        p.latText = QString::number(lat);
        p.lonText = QString::number(lon);
        p.key = QStringLiteral("%1:%2:%3").arg(p.kindText, p.latText, p.lonText);
        return p;
    }

    // Opens the map on a node whose map holds `points` and returns its pins
    // item once they are loaded and drawn.
    MapPins *open(const QList<MapPoint> &points)
    {
        QStringList listed;
        for (const MapPoint &p : points)
            listed << QStringLiteral(R"({"kind":"%1","lat":%2,"lon":%3})").arg(p.kindText, p.latText, p.lonText);
        m_node = std::make_unique<fake::FakeNode>();
        m_node->answer(QStringLiteral("/mesh/map"),
                       QStringLiteral(R"({"points":[%1]})").arg(listed.join(QLatin1Char(','))).toUtf8());
        NodeDirectory::replaceCurrent({m_node->base()});
        m_screen = new NetworkMapScreen(m_app->navigator());
        QSignalSpy loaded(m_screen, &NetworkMapScreen::loadFinished);
        m_app->navigator()->setRoot(Route::NetworkMap, m_screen);
        if (!loaded.wait(30000))
            return nullptr;
        MapPins *pins = nullptr;
        for (int i = 0; i < 200 && !pins; ++i) {
            QTest::qWait(20);
            pins = qobject_cast<MapPins *>(findItemNamed(m_app->window()->contentItem(), QStringLiteral("mapPins")));
        }
        if (pins && pins->isVisible())
            m_app->window()->grabWindow();
        return pins;
    }

    // The whole window at pulse value t.
    QImage frameAt(MapPins *pins, qreal t)
    {
        pins->setProperty("phase", t);
        return m_app->window()->grabWindow();
    }

    static int channelDistance(QRgb a, QRgb b)
    {
        return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
    }

private Q_SLOTS:
    void init()
    {
        m_platform = std::make_unique<MemoryPlatform>();
        m_app = std::make_unique<OrvaneApp>();
        m_app->setPlatform(m_platform->platform());
        QVERIFY(m_app->load());
        m_app->window()->resize(1280, 720);
        m_app->window()->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_app->window()));
    }

    void cleanup()
    {
        m_app.reset();
        m_node.reset();
        m_platform.reset();
    }

    // The pulse moves nothing but the halos: the dots and where the halos
    // can reach are made again only for a new selection or a new size.
    void pulseFramesRemakeNothing()
    {
        MapPins *pins = open({point(51.5, -0.1, MapPoint::Kind::Node), point(40.7, -74, MapPoint::Kind::Storage),
                              point(35.7, 139.7, MapPoint::Kind::Peer)});
        QVERIFY(pins);
        const int still = pins->_stillMade(), reach = pins->_reachMade();
        QVERIFY(still >= 1 && reach >= 1);
        for (int i = 0; i < 30; ++i)
            frameAt(pins, i / 30.0);
        QCOMPARE(pins->_stillMade(), still);
        QCOMPARE(pins->_reachMade(), reach);

        m_screen->select(1);
        m_app->window()->grabWindow();
        QCOMPARE(pins->_stillMade(), still + 1);
        QCOMPARE(pins->_reachMade(), reach);

        m_app->window()->resize(1000, 600);
        QTRY_COMPARE(pins->width(), 1000.0);
        m_app->window()->grabWindow();
        QCOMPARE(pins->_stillMade(), still + 2);
        QCOMPARE(pins->_reachMade(), reach + 1);
    }

    // A node's halo, 7 + 12 t across at (1 − t) · 0.45, seen on screen: at
    // t = 0.5 it colours the pixels 5 units from the pin and leaves those 9
    // units away (still in the glow) as they are without a halo.
    void theHaloGrowsAndFadesOnScreen()
    {
        MapPins *pins = open({point(0, 0, MapPoint::Kind::Node)});
        QVERIFY(pins);
        QCOMPARE(pins->placed().size(), 1);
        const QPointF centre = pins->mapToScene(pins->placed().first());
        const QRgb colour = NetworkMapScreen::colorFor(MapPoint::Kind::Node).rgb();
        auto at = [&](const QImage &frame, qreal dx) {
            return frame.pixel(int(std::floor(centre.x() + dx)), int(std::floor(centre.y())));
        };
        const QImage none = frameAt(pins, 0.999), start = frameAt(pins, 0), half = frameAt(pins, 0.5);
        for (const qreal dx : {-5.0, 5.0}) {
            // Nearer the node's colour with the halo than without.
            QVERIFY2(channelDistance(at(half, dx), colour) + 8 < channelDistance(at(none, dx), colour),
                     qPrintable(QStringLiteral("at %1").arg(dx)));
            // At t = 0 the halo is no wider than the dot.
            QVERIFY(channelDistance(at(start, dx), at(none, dx)) <= 2);
        }
        for (const qreal dx : {-9.0, 9.0})
            QVERIFY(channelDistance(at(half, dx), at(none, dx)) <= 2);
    }

    // The texture way (a GPU scene graph's) shows the same picture as the
    // painter way.
    void texturesShowWhatThePainterShows()
    {
        MapPins *pins = open({point(51.5, -0.1, MapPoint::Kind::Node), point(48.9, 2.35, MapPoint::Kind::Storage),
                              point(40.7, -74, MapPoint::Kind::Peer), point(-33.9, 151.2, MapPoint::Kind::Peer)});
        QVERIFY(pins);
        m_screen->select(0);
        for (const qreal t : {0.0, 0.3, 0.7}) {
            pins->_drawWithTextures(false);
            pins->update();
            const QImage painted = frameAt(pins, t);
            pins->_drawWithTextures(true);
            pins->update();
            const QImage textured = frameAt(pins, t);
            QCOMPARE(textured.size(), painted.size());
            int worst = 0;
            for (int y = 0; y < painted.height(); ++y)
                for (int x = 0; x < painted.width(); ++x)
                    worst = std::max(worst, channelDistance(painted.pixel(x, y), textured.pixel(x, y)));
            QVERIFY2(worst <= 2, qPrintable(QStringLiteral("t %1: off by %2").arg(t).arg(worst)));
        }
    }
};

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    OrvaneApp::configure(app);
    OrvaneApp::registerQmlModules();
    applyRendererChoice(RendererChoice::Software);
    MapPinsTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "map_pins_test.moc"
