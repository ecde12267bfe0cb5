// The network map with 5,000 pins pulsing, against the same window with
// none: the median time to draw one whole frame of the window, with the pulse
// moved on before every frame in both cases.
//
// What one frame is: the window as the app shows it (1280 x 720, the map
// screen with its world drawing, back chip and panel, drawn by the renderer
// the app picks on this machine), repainted in FULL and read back with
// grabWindow. Qt Quick's software renderer only repaints what changed, so an
// empty map whose pulse moves nothing would otherwise cost a few pixels while
// the pinned map repaints the whole map; to compare like with like, an
// invisible item covering the window is marked changed before every frame in
// both cases, so every frame repaints every pixel of the window (background,
// map, pins, panel, chip) exactly as a first expose or a resize does. The
// pins' share of a frame is then "frame" minus "empty".
//
// Rounds with and without pins alternate; each round times one whole pulse
// cycle (120 frames, after 10 unmeasured ones) and keeps its median, and
// each case reports its lowest round, which keeps other work on a shared
// machine out of the figures.
//
// Prints "map pins 5000: frame X ms, empty Y ms, ratio R". With --save DIR
// the last frame of each case is written there as a PNG, to see what was
// measured.
#include "fake_node/fake_node.h"
#include "orvane_app.h"
#include "platform/memory/memory_platform.h"
#include "renderer_choice.h"
#include "screen_samples.h"
#include "screens/map/network_map_screen.h"
#include "services/mesh/mesh_map.h"
#include "services/mesh/node_directory.h"
#include <QSignalSpy>

#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRandomGenerator>
#include <QSGRenderNode>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace orvane;

namespace {

constexpr int kPins = 5000;
// A round measures one whole pulse cycle at 60 frames a second.
constexpr int kFrames = 120;
constexpr int kRounds = 5;

// Draws nothing and reports the rectangle it covers as changed: on the
// software renderer everything under a changed rectangle is repainted.
class NothingNode : public QSGRenderNode {
public:
    void render(const RenderState *) override {}
    RenderingFlags flags() const override { return BoundedRectRendering; }
    QRectF rect() const override { return m_rect; }
    QRectF m_rect;
};

// Above every other item of the window; update() before a frame makes that
// frame a full repaint.
class RepaintAll : public QQuickItem {
public:
    explicit RepaintAll(QQuickItem *parent) : QQuickItem(parent)
    {
        setFlag(ItemHasContents);
        setZ(1e6);
    }

protected:
    QSGNode *updatePaintNode(QSGNode *old, UpdatePaintNodeData *) override
    {
        auto *node = old ? static_cast<NothingNode *>(old) : new NothingNode;
        node->m_rect = boundingRect();
        node->markDirty(QSGNode::DirtyMaterial);
        return node;
    }
};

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

// One round: the map with `count` pins, kFrames whole frames. With `save`
// set, the last frame goes there.
std::vector<double> round(OrvaneApp &shell, RepaintAll &all, int count, const QString &save)
{
    // The pins come from a node's map answer, as the app loads them.
    QStringList listed;
    for (const MapPoint &p : scattered(count).points)
        listed << QStringLiteral(R"({"kind":"%1","lat":%2,"lon":%3})").arg(p.kindText, p.latText, p.lonText);
    fake::FakeNode node;
    node.answer(QStringLiteral("/mesh/map"),
                QStringLiteral(R"({"points":[%1]})").arg(listed.join(QLatin1Char(','))).toUtf8());
    NodeDirectory::replaceCurrent({node.base()});
    auto *screen = new NetworkMapScreen(shell.navigator());
    QSignalSpy loaded(screen, &NetworkMapScreen::loadFinished);
    shell.navigator()->setRoot(Route::NetworkMap, screen);
    if (!loaded.wait(30000))
        return {};
    QQuickItem *pins = nullptr;
    for (int i = 0; i < 200 && !pins; ++i) {
        QTest::qWait(20);
        pins = findItemNamed(shell.window()->contentItem(), QStringLiteral("mapPins"));
    }
    if (!pins)
        return {};
    QTest::qWait(300);
    std::vector<double> frames;
    QImage frame;
    for (int i = 0; i < kFrames + 10; ++i) {
        // 60 frames a second over the 2-second cycle.
        pins->setProperty("phase", double(i % 120) / 120.0);
        all.update();
        QElapsedTimer t;
        t.start();
        frame = shell.window()->grabWindow();
        const double ms = double(t.nsecsElapsed()) / 1e6;
        if (i >= 10 && !frame.isNull())
            frames.push_back(ms);
    }
    if (!save.isEmpty())
        frame.save(QDir(save).filePath(QStringLiteral("map_pins_%1.png").arg(count)));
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
    RepaintAll all(shell.window()->contentItem());
    all.setSize(shell.window()->size());
    const qsizetype saveAt = app.arguments().indexOf(QStringLiteral("--save"));
    const QString save = saveAt > 0 ? app.arguments().value(saveAt + 1) : QString();

    std::vector<double> pinned, empty; // each round's median
    for (int r = 0; r < kRounds; ++r) {
        const bool last = r == kRounds - 1;
        const auto none = round(shell, all, 0, last ? save : QString());
        const auto many = round(shell, all, kPins, last ? save : QString());
        if (none.empty() || many.empty()) {
            std::fprintf(stderr, "the map did not come up\n");
            return 1;
        }
        empty.push_back(median(none));
        pinned.push_back(median(many));
    }
    const double frameMs = *std::min_element(pinned.begin(), pinned.end());
    const double emptyMs = *std::min_element(empty.begin(), empty.end());
    std::printf("map pins %d: frame %.2f ms, empty %.2f ms, ratio %.2f (goal <= 1.5)\n", kPins, frameMs, emptyMs,
                frameMs / emptyMs);
    return 0;
}
