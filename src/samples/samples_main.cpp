// orvane-samples: one offscreen frame of a named screen, in its sample state,
// written to a PNG. The screens are the app's own views and controllers on
// the in-memory platform and a scripted node on loopback, with no key store.
#include "orvane_app.h"
#include "renderer_choice.h"
#include "screen_samples.h"
#include "screenshot.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QRegularExpression>

#include <cstdio>
#include <optional>

using namespace orvane;

namespace {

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

} // namespace

int main(int argc, char **argv)
{
    // Always headless, whatever display there is: before the platform plugin loads.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    OrvaneApp::configure(app);
    QCoreApplication::setApplicationName(QStringLiteral("orvane-samples"));
    QCoreApplication::setApplicationVersion(QStringLiteral(ORVANE_VERSION));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Renders one ORVANE screen in a sample state to a PNG file."));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption screenshot{QStringLiteral("screenshot"), QStringLiteral("The PNG FILE to write."),
                                        QStringLiteral("FILE")};
    const QCommandLineOption screen{QStringLiteral("screen"),
                                    QStringLiteral("The screen to render: %1. Default: home.")
                                        .arg(ScreenSamples::names().join(QStringLiteral(", "))),
                                    QStringLiteral("NAME"), QStringLiteral("home")};
    const QCommandLineOption size{QStringLiteral("size"),
                                  QStringLiteral("The size of the picture in pixels. Default: %1x%2.")
                                      .arg(OrvaneApp::DefaultWidth)
                                      .arg(OrvaneApp::DefaultHeight),
                                  QStringLiteral("WxH")};
    const QCommandLineOption list{QStringLiteral("list"),
                                  QStringLiteral("Print every screen's name and what it shows.")};
    const QCommandLineOption pseudoLocale{QStringLiteral("pseudo-locale"),
                                          QStringLiteral("Draw every text in a made-up language, longer and "
                                                         "accented (English without it).")};
    parser.addOptions({screenshot, screen, size, list, pseudoLocale});
    parser.process(app);

    if (parser.isSet(list)) {
        for (const ScreenSample &sample : ScreenSamples::all())
            std::printf("%s\t%s\n", qPrintable(sample.name), qPrintable(sample.description));
        return 0;
    }
    if (!parser.isSet(screenshot)) {
        std::fprintf(stderr, "orvane-samples: --screenshot FILE names the picture to write (see --help)\n");
        return 2;
    }
    const QString name = parser.value(screen);
    const ScreenSample *sample = ScreenSamples::find(name);
    if (!sample) {
        std::fprintf(stderr, "orvane-samples: unknown screen \"%s\"; known screens: %s\n", qPrintable(name),
                     qPrintable(ScreenSamples::names().join(QStringLiteral(", "))));
        return 2;
    }
    QSize pixels(OrvaneApp::DefaultWidth, OrvaneApp::DefaultHeight);
    if (parser.isSet(size)) {
        const auto parsed = parseSize(parser.value(size));
        if (!parsed) {
            std::fprintf(stderr, "orvane-samples: --size wants WIDTHxHEIGHT in pixels, such as 412x892\n");
            return 2;
        }
        pixels = *parsed;
    }
    // English unless asked: the pictures do not depend on the machine's language.
    if (parser.isSet(pseudoLocale))
        OrvaneApp::installTranslation(OrvaneApp::Language::Pseudo);
    // Offscreen has no OpenGL: the same renderer Qt would fall back to,
    // chosen up front so every picture is drawn the same way.
    applyRendererChoice(RendererChoice::Software);
    return renderScreenshot(*sample, pixels, parser.value(screenshot));
}
