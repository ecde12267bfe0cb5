// The entry point: options, then the app for the chosen profile.
#include "orvane_app.h"
#include "platform/desktop/desktop_platform.h"
#include "renderer_choice.h"
#include "screens/login/login_screen.h"
#include "screens/placeholder/placeholder_screen.h"
#include "services/files/process_lock.h"
#include "services/peer/in_app_peer_service.h"
#include "ui/file_browser.h"

#ifdef ORVANE_DBUS_FILE_PORTAL
#include "platform/desktop/dbus_file_portal.h"
#endif

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QGuiApplication>
#include <QPointer>
#include <QQuickWindow>
#include <QTimer>

#include <cstdio>
#include <cstring>
#include <memory>

using namespace orvane;

namespace {

// In the profile's directory while an app runs on it.
constexpr char ProfileLockName[] = "app.lock";
// The exit code of a start on a profile another app runs on.
constexpr int ProfileInUseExitCode = 3;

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
    QCommandLineOption renderer{QStringLiteral("renderer"),
                                QStringLiteral("How windows are drawn: auto (Qt Quick's software renderer when the "
                                               "only OpenGL runs on the CPU), software, or gpu. Default: auto."),
                                QStringLiteral("NAME"), QStringLiteral("auto")};
    QCommandLineOption pseudoLocale{QStringLiteral("pseudo-locale"),
                                    QStringLiteral("Show every text in a made-up language, longer and accented, "
                                                   "to find texts that are cut off or were never translated.")};

    void addTo(QCommandLineParser &parser)
    {
        parser.setApplicationDescription(QStringLiteral("ORVANE — a peer-to-peer home for AI selves."));
        parser.addHelpOption();
        parser.addVersionOption();
        parser.addOptions({profile, renderer, pseudoLocale});
    }
};

void setNames()
{
    QCoreApplication::setApplicationName(QStringLiteral("orvane"));
    QCoreApplication::setApplicationVersion(QStringLiteral(ORVANE_VERSION));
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

// Builds the desktop platform after the window is up, then the login screen
// becomes the home of the stack. The keyring is not probed here: a keyring
// that is slow or broken shows on the login screen, which says what is going
// on and offers a retry and the app's own encrypted file.
QCoro::Task<> choosePlatform(QPointer<OrvaneApp> app, Profile profile)
{
    try {
        auto build = makeDesktopPlatform(profile, std::chrono::minutes(5), KeyringCheck::AtFirstUse);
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
        navigator->setRoot(Route::Placeholder,
                           PlaceholderScreen::explaining(QCoreApplication::translate("main", "Key store unavailable"),
                                                         QString::fromUtf8(e.what()), navigator));
    }
}

} // namespace

// In a desktop session, file dialogs are the desktop's own, through its
// portal: they follow the user's theme and know their places, where the
// built-in ones are a light window of their own. Without a portal that
// answers, the portal theme falls back to the built-in dialogs; a theme the
// user chose stays.
static void preferDesktopFileDialogs()
{
    if (qEnvironmentVariableIsSet("QT_QPA_PLATFORMTHEME") || qEnvironmentVariableIsEmpty("XDG_CURRENT_DESKTOP") ||
        qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        return;
    qputenv("QT_QPA_PLATFORMTHEME", "xdgdesktopportal");
}

// Whether file dialogs are the desktop's own decides which one FileChooser
// shows. The portal is asked without waiting (it may need starting);
// until it answers, the app's own dialog is used.
static void learnFileDialogs(QObject *context)
{
    const QByteArray theme = qgetenv("QT_QPA_PLATFORMTHEME").toLower();
    if (theme == "xdgdesktopportal" || theme == "flatpak" || theme == "snap") {
#ifdef ORVANE_DBUS_FILE_PORTAL
        DBusFilePortal::ask(QDBusConnection::sessionBus(), std::chrono::seconds(3), context,
                            [](bool native) { NativeDialogs::setFiles(native); });
#else
        Q_UNUSED(context);
#endif
        return;
    }
    // Themes that draw file dialogs with the desktop's own toolkit.
    NativeDialogs::setFiles(theme == "gtk3" || theme == "kde");
}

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

    preferDesktopFileDialogs();
    QGuiApplication app(argc, argv);
    OrvaneApp::configure(app);
    QCommandLineParser parser;
    Options options;
    options.addTo(parser);
    parser.process(app);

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

    // One app per profile: two would work on the same files (each one's
    // start-up sweep of temporary media removes what the other still plays).
    // The lock is held until the process ends; a crashed app's lock is
    // taken over.
    std::unique_ptr<QLockFile> profileLock;
    try {
        profile.ensureExists();
    } catch (const std::exception &e) {
        std::fprintf(stderr, "orvane: %s\n", e.what());
        return 1;
    }
    switch (ProcessLock::take(profile.filePath(QString::fromLatin1(ProfileLockName)), profileLock)) {
    case ProcessLock::Outcome::Taken:
        break;
    case ProcessLock::Outcome::HeldElsewhere:
        std::fprintf(stderr,
                     "orvane: the profile %s is in use by another ORVANE window; use that one, or start with "
                     "--profile DIR for a second account\n",
                     qPrintable(profile.dir()));
        return ProfileInUseExitCode;
    case ProcessLock::Outcome::Unwritable:
        std::fprintf(stderr, "orvane: cannot write the lock file in the profile %s\n", qPrintable(profile.dir()));
        return 1;
    }

    // Before the window loads: its texts are translated as they are made.
    OrvaneApp::installTranslation(parser.isSet(options.pseudoLocale) ? OrvaneApp::Language::Pseudo
                                                                     : OrvaneApp::Language::SystemLocale);
    OrvaneApp orvane;
    if (!orvane.load())
        return 1;
    orvane.window()->show();
    learnFileDialogs(&app);
    auto platform = choosePlatform(&orvane, profile);
    return app.exec();
}
