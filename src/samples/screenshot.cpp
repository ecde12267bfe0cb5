#include "screenshot.h"

#include "orvane_app.h"
#include "screen_samples.h"

#include <QEventLoop>
#include <QImage>
#include <QQuickWindow>
#include <QTimer>

#include <cstdio>

namespace orvane {

namespace {

void wait(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace

int renderScreenshot(const ScreenSample &sample, QSize size, const QString &file)
{
    MemoryPlatform platform;
    OrvaneApp app;
    app.setPlatform(platform.platform());
    if (!app.load()) {
        std::fprintf(stderr, "orvane: the interface did not load\n");
        return 1;
    }
    QQuickWindow *window = app.window();
    window->resize(size);
    window->show();
    // Let the first frame and layout happen before the sample acts, as a
    // person would see the screen come up.
    wait(50);
    SampleStage stage(app, platform);
    if (sample.stage)
        sample.stage(stage);
    wait(sample.settleMs);

    const QImage image = window->grabWindow();
    if (image.isNull() || !image.save(file, "PNG")) {
        std::fprintf(stderr, "orvane: could not write the screenshot to %s\n", qPrintable(file));
        return 1;
    }
    return 0;
}

} // namespace orvane
