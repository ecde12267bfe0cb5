// The entry point: options, then the app for the chosen profile, or one
// offscreen frame of a named screen written to a PNG.
#include "orvane_app.h"
#include "platform/desktop/desktop_platform.h"
#include "renderer_choice.h"
#include "screen_samples.h"
#include "screens/login/login_screen.h"
#include "screens/placeholder_screen.h"
#include "screenshot.h"
#include "services/in_app_peer_service.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QGuiApplication>
#include <QPointer>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QTimer>

#include <cstdio>
#include <cstring>
#include <memory>

using namespace orvane;

namespace {

bool hasArgument(int argc, char **argv, std::initializer_list<const char *> names)
{
    for (int i = 1; i < argc; ++i)
        for (const char *name : names)
            if (std::strcmp(argv[i], name) == 0)
                return true;
    return false;
}

struct Options {
    QCommandLineOption profile{QStringLiteral("profile"),
                               QStringLiteral("Use the profile in DIR (created if missing): its own preferences and "
                                              "key store scope. Default: the user's profile."),
                               QStringLiteral("DIR")};
    QCommandLineOption screenshot{QStringLiteral("screenshot"),
                                  QStringLiteral("Render a screen offscreen to the PNG FILE and exit."),
                                  QStringLiteral("FILE")};
    QCommandLineOption screen{QStringLiteral("screen"),
                              QStringLiteral("The screen to render with --screenshot: %1. Default: home.")
                                  .arg(ScreenSamples::names().join(QStringLiteral(", "))),
                              QStringLiteral("NAME"), QStringLiteral("home")};
    QCommandLineOption size{QStringLiteral("size"),
                            QStringLiteral("The size of the screenshot in pixels. Default: %1x%2.")
                                .arg(OrvaneApp::DefaultWidth)
                                .arg(OrvaneApp::DefaultHeight),
                            QStringLiteral("WxH")};
    QCommandLineOption renderer{QStringLiteral("renderer"),
                                QStringLiteral("How windows are drawn: auto (Qt Quick's software renderer when the "
                                               "only OpenGL runs on the CPU), software, or gpu. Default: auto."),
                                QStringLiteral("NAME"), QStringLiteral("auto")};

    void addTo(QCommandLineParser &parser)
    {
        parser.setApplicationDescription(QStringLiteral("ORVANE — a peer-to-peer home for AI selves."));
        parser.addHelpOption();
        parser.addVersionOption();
        parser.addOptions({profile, screenshot, screen, size, renderer});
    }
};

void setNames()
{
    QCoreApplication::setApplicationName(QStringLiteral("orvane"));
    QCoreApplication::setApplicationVersion(QStringLiteral(ORVANE_VERSION));
}

std::optional<QSize> parseSize(const QString &text)
{
    static const QRegularExpression pattern(QStringLiteral("^([0-9]{1,5})x([0-9]{1,5})$"));
    const auto match = pattern.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    const QSize size(match.captured(1).toInt(), match.captured(2).toInt());
    if (size.isEmpty())
        return std::nullopt;
    return size;
}

void appendReport(const QString &path, const QString &line)
{
    QFile file(path);
    if (file.open(QIODevice::Append | QIODevice::Text))
        file.write((line + QLatin1Char('\n')).toUtf8());
}

// VmRSS and VmHWM of this process, in KiB, as "idle_rss_kib=… peak_rss_kib=…".
QString residentMemoryReport()
{
    QFile status(QStringLiteral("/proc/self/status"));
    QString rss = QStringLiteral("?"), peak = QStringLiteral("?");
    if (status.open(QIODevice::ReadOnly | QIODevice::Text)) {
        for (const QByteArray &line : status.readAll().split('\n')) {
            const QList<QByteArray> parts = line.simplified().split(' ');
            if (parts.size() >= 2 && parts[0] == "VmRSS:")
                rss = QString::fromLatin1(parts[1]);
            else if (parts.size() >= 2 && parts[0] == "VmHWM:")
                peak = QString::fromLatin1(parts[1]);
        }
    }
    return QStringLiteral("idle_rss_kib=%1 peak_rss_kib=%2").arg(rss, peak);
}

// For the start-up benchmark: with ORVANE_STARTUP_REPORT=FILE set, the wall
// clock time of the first frame that shows the login screen goes to FILE,
// then, after ORVANE_STARTUP_IDLE_MS (default 3000) of doing nothing, the
// resident memory, and the app quits.
void reportStartup(QQuickWindow *window)
{
    const QString path = qEnvironmentVariable("ORVANE_STARTUP_REPORT");
    if (path.isEmpty() || !window)
        return;
    bool idleOk = false;
    int idleMs = qEnvironmentVariableIntValue("ORVANE_STARTUP_IDLE_MS", &idleOk);
    if (!idleOk || idleMs < 0)
        idleMs = 3000;
    // With the threaded render loop the signal comes from the render thread
    // and is queued: a second frame may be queued before the disconnect, so a
    // flag makes the report once.
    auto once = std::make_shared<QMetaObject::Connection>();
    auto reported = std::make_shared<bool>(false);
    *once = QObject::connect(window, &QQuickWindow::frameSwapped, window, [once, reported, path, idleMs] {
        if (*reported)
            return;
        *reported = true;
        QObject::disconnect(*once);
        appendReport(path, QStringLiteral("first_frame_epoch_ms=%1").arg(QDateTime::currentMSecsSinceEpoch()));
        QTimer::singleShot(idleMs, [path] {
            appendReport(path, residentMemoryReport());
            QCoreApplication::quit();
        });
    });
}

// Builds the desktop platform after the window is up: the keyring probe may
// take a moment, and the window shows the title until it ends. Then the login
// screen becomes the home of the stack.
QCoro::Task<> choosePlatform(QPointer<OrvaneApp> app, Profile profile)
{
    try {
        auto build = makeDesktopPlatform(profile);
        Platform platform = co_await build;
        if (!app)
            co_return;
        // The storage peer runs inside the app while it is open and signed in.
        platform.peerService = std::make_shared<InAppPeerService>(platform);
        app->setPlatform(platform);
        Navigator *navigator = app->navigator();
        navigator->setRoot(Route::Login, new LoginScreen(platform, navigator));
        reportStartup(app->window());
    } catch (const std::exception &e) {
        // The window stays and says why; the terminal, if any, hears it too.
        std::fprintf(stderr, "orvane: %s\n", e.what());
        if (!app)
            co_return;
        Navigator *navigator = app->navigator();
        navigator->setRoot(Route::Placeholder, PlaceholderScreen::explaining(QStringLiteral("Key store unavailable"),
                                                                             QString::fromUtf8(e.what()), navigator));
    }
}

} // namespace

int main(int argc, char **argv)
{
    // Help and version need no display: answer them with a plain core
    // application, so they work on a headless box.
    if (hasArgument(argc, argv, {"-h", "--help", "--help-all", "-v", "--version"})) {
        QCoreApplication core(argc, argv);
        setNames();
        QCommandLineParser parser;
        Options options;
        options.addTo(parser);
        parser.process(core); // prints and exits
        return 0;
    }

    const bool screenshot = hasArgument(argc, argv, {"--screenshot"});
    if (screenshot)
        qputenv("QT_QPA_PLATFORM", "offscreen"); // before the platform plugin loads

    QGuiApplication app(argc, argv);
    OrvaneApp::configure(app);
    QCommandLineParser parser;
    Options options;
    options.addTo(parser);
    parser.process(app);

    if (parser.isSet(options.screenshot)) {
        // Offscreen has no OpenGL: the same renderer Qt would fall back to,
        // chosen up front so every screenshot is drawn the same way.
        applyRendererChoice(RendererChoice::Software);
        const QString name = parser.value(options.screen);
        const ScreenSample *sample = ScreenSamples::find(name);
        if (!sample) {
            std::fprintf(stderr, "orvane: unknown screen \"%s\"; known screens: %s\n", qPrintable(name),
                         qPrintable(ScreenSamples::names().join(QStringLiteral(", "))));
            return 2;
        }
        QSize size(OrvaneApp::DefaultWidth, OrvaneApp::DefaultHeight);
        if (parser.isSet(options.size)) {
            const auto parsed = parseSize(parser.value(options.size));
            if (!parsed) {
                std::fprintf(stderr, "orvane: --size wants WIDTHxHEIGHT in pixels, such as 412x892\n");
                return 2;
            }
            size = *parsed;
        }
        return renderScreenshot(*sample, size, parser.value(options.screenshot));
    }

    const QString rendererName = parser.value(options.renderer);
    RendererChoice renderer = RendererChoice::Auto;
    if (rendererName == QLatin1String("software"))
        renderer = RendererChoice::Software;
    else if (rendererName == QLatin1String("gpu"))
        renderer = RendererChoice::Default;
    else if (rendererName != QLatin1String("auto")) {
        std::fprintf(stderr, "orvane: --renderer wants auto, software or gpu\n");
        return 2;
    }
    // Before the first window: the backend is fixed when it is created.
    applyRendererChoice(renderer);

    const Profile profile =
        parser.isSet(options.profile) ? Profile::at(parser.value(options.profile)) : Profile::defaultProfile();

    OrvaneApp orvane;
    if (!orvane.load())
        return 1;
    orvane.window()->show();
    auto platform = choosePlatform(&orvane, profile);
    return app.exec();
}
