// The network map with 5,000 pins pulsing, against the same window with
// none: the median time to draw one whole frame of the window (the scene
// rendered and read back), with the pulse moved on before every frame.
// Prints "map pins 5000: frame X ms, empty Y ms, ratio R".
#include "orvane_app.h"
#include "platform/memory/memory_platform.h"
#include "renderer_choice.h"
#include "screen_samples.h"
#include "screens/map/network_map_screen.h"
#include "services/mesh_map.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRandomGenerator>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace orvane;

namespace {

constexpr int kPins = 5000;
constexpr int kFrames = 90;
constexpr int kRounds = 3;

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

MeshMapLoad scattered(int count)
{
    MeshMapLoad load;
    load.asked = load.answered = 1;
    QRandomGenerator random(20261217);
    for (int i = 0; i < count; ++i) {
        MapPoint p;
        p.lat = -50 + random.bounded(120.0);
        p.lon = -180 + random.bounded(360.0);
        const int kind = i % 10;
        p.kind = kind == 0 ? MapPoint::Kind::Node : kind < 3 ? MapPoint::Kind::Storage : MapPoint::Kind::Peer;
        p.kindText = kind == 0 ? QStringLiteral("node") : kind < 3 ? QStringLiteral("storage") : QString();
        p.latText = QString::number(p.lat);
        p.lonText = QString::number(p.lon);
        p.key = p.kindText + QLatin1Char(':') + p.latText + QLatin1Char(':') + p.lonText;
        load.points << p;
    }
    return load;
}

// One round: the map with `count` pins, kFrames whole frames.
std::vector<double> round(OrvaneApp &shell, int count)
{
    auto *screen = new NetworkMapScreen(shell.navigator());
    screen->_loadSample(scattered(count));
    shell.navigator()->setRoot(QStringLiteral("map/NetworkMapScreen.qml"), screen);
    QQuickItem *pins = nullptr;
    for (int i = 0; i < 200 && !pins; ++i) {
        QTest::qWait(20);
        pins = findItemNamed(shell.window()->contentItem(), QStringLiteral("mapPins"));
    }
    if (!pins)
        return {};
    QTest::qWait(300);
    std::vector<double> frames;
    for (int i = 0; i < kFrames + 10; ++i) {
        pins->setProperty("phase", double(i % 60) / 60.0);
        QElapsedTimer t;
        t.start();
        const QImage frame = shell.window()->grabWindow();
        const double ms = double(t.nsecsElapsed()) / 1e6;
        if (i >= 10 && !frame.isNull())
            frames.push_back(ms);
    }
    return frames;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QGuiApplication app(argc, argv);
    OrvaneApp::configure(app);
    OrvaneApp::registerQmlModules();
    // Drawn the way the app draws on this machine.
    applyRendererChoice(QGuiApplication::platformName() == QLatin1String("offscreen") ? RendererChoice::Software
                                                                                      : RendererChoice::Auto);

    MemoryPlatform platform;
    OrvaneApp shell;
    shell.setPlatform(platform.platform());
    if (!shell.load())
        return 1;
    shell.window()->resize(1280, 720);
    shell.window()->show();

    std::vector<double> pinned, empty;
    for (int r = 0; r < kRounds; ++r) {
        const auto none = round(shell, 0);
        const auto many = round(shell, kPins);
        if (none.empty() || many.empty()) {
            std::fprintf(stderr, "the map did not come up\n");
            return 1;
        }
        empty.insert(empty.end(), none.begin(), none.end());
        pinned.insert(pinned.end(), many.begin(), many.end());
    }
    const double frameMs = median(pinned), emptyMs = median(empty);
    std::printf("map pins %d: frame %.2f ms, empty %.2f ms, ratio %.2f (goal <= 1.5)\n", kPins, frameMs, emptyMs,
                frameMs / emptyMs);
    return 0;
}
