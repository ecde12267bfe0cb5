// The `orvane` and `orvane-samples` programs from the outside: version, bad
// options and the offscreen screenshot a person can look at.
#include "ui/theme.h"

#include <QCoreApplication>
#include <QImage>
#include <QLockFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

#include <signal.h>

#if !defined(ORVANE_APP_BINARY) || !defined(ORVANE_SAMPLES_BINARY)
#error "ORVANE_APP_BINARY and ORVANE_SAMPLES_BINARY must name the orvane and orvane-samples executables"
#endif

using orvane::Theme;

namespace {

struct Run {
    int exitCode = -1;
    QString out;
    QString err;
};

// The app on a window of its own that nobody sees.
QProcessEnvironment offscreen()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("QT_QUICK_BACKEND"), QStringLiteral("software"));
    return env;
}

Run runProgram(const char *program, const QStringList &arguments, std::optional<QProcessEnvironment> given = {})
{
    QProcess process;
    // The program must make itself headless when screenshotting; do not help.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    process.setProcessEnvironment(given.value_or(env));
    process.start(QString::fromUtf8(program), arguments);
    // Generous: a stall of the whole program is the fault to catch.
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished();
        // What it said before it stalled tells where.
        return {-1, QString::fromUtf8(process.readAllStandardOutput()),
                QString::fromUtf8(process.readAllStandardError())};
    }
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAllStandardOutput()), QString::fromUtf8(process.readAllStandardError())};
}

Run runApp(const QStringList &arguments, std::optional<QProcessEnvironment> env = {})
{
    return runProgram(ORVANE_APP_BINARY, arguments, std::move(env));
}

// The live process that holds the lock at `path` now (0: none). Read only:
// a probe that took the lock, even for a moment, would make an app that
// starts meanwhile find its profile in use.
qint64 lockHolder(const QString &path)
{
    qint64 pid = 0;
    QString host, app;
    if (!QLockFile(path).getLockInfo(&pid, &host, &app) || pid <= 0)
        return 0;
    return ::kill(pid_t(pid), 0) == 0 ? pid : 0;
}

// A running app, ended (killed, as a crash would) when the test is done.
struct RunningApp {
    explicit RunningApp(const QString &profile)
    {
        process.setProcessEnvironment(offscreen());
        process.start(QString::fromUtf8(ORVANE_APP_BINARY), {QStringLiteral("--profile"), profile});
    }
    ~RunningApp()
    {
        process.kill();
        process.waitForFinished();
    }
    QProcess process;
};

Run runSamples(const QStringList &arguments)
{
    return runProgram(ORVANE_SAMPLES_BINARY, arguments);
}

int distance(QRgb a, const QColor &b)
{
    return qAbs(qRed(a) - b.red()) + qAbs(qGreen(a) - b.green()) + qAbs(qBlue(a) - b.blue());
}

} // namespace

class AppCommandTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void version()
    {
        const Run run = runApp({QStringLiteral("--version")});
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.out.trimmed(), QStringLiteral("orvane " ORVANE_VERSION));
    }

    // Two apps on one profile would work on the same files: the second is
    // refused while the first runs, and a profile whose app crashed is
    // taken over by the next start.
    void aSecondAppOnAProfileInUseIsRefused()
    {
        QTemporaryDir profile;
        const QString lock = profile.filePath(QStringLiteral("app.lock"));
        {
            RunningApp first(profile.path());
            QVERIFY(first.process.waitForStarted());
            const qint64 firstPid = first.process.processId();
            QTRY_COMPARE_WITH_TIMEOUT(lockHolder(lock), firstPid, 60000);

            const Run second = runApp({QStringLiteral("--profile"), profile.path()}, offscreen());
            QVERIFY2(first.process.state() == QProcess::Running,
                     qPrintable(QStringLiteral("the first app ended (%1, exit %2): %3")
                                    .arg(first.process.exitStatus())
                                    .arg(first.process.exitCode())
                                    .arg(QString::fromUtf8(first.process.readAllStandardError()))));
            QVERIFY2(second.exitCode == 3,
                     qPrintable(second.err + QStringLiteral(" / exit ") + QString::number(second.exitCode)));
            QVERIFY2(second.err.contains(QStringLiteral("in use")), qPrintable(second.err));
            QCOMPARE(lockHolder(lock), firstPid);
        }
        QVERIFY(QFile::exists(lock)); // left behind by the killed app
        RunningApp next(profile.path());
        QVERIFY(next.process.waitForStarted());
        const qint64 nextPid = next.process.processId();
        QTRY_COMPARE_WITH_TIMEOUT(lockHolder(lock), nextPid, 60000);
    }

    void refusesBadScreenshotOptions_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("mentions");
        QTest::newRow("unknown screen") << QStringList{QStringLiteral("--screen"), QStringLiteral("nowhere")}
                                        << QStringLiteral("home");
        QTest::newRow("bad size") << QStringList{QStringLiteral("--size"), QStringLiteral("wide")}
                                  << QStringLiteral("WIDTHxHEIGHT");
        QTest::newRow("empty size") << QStringList{QStringLiteral("--size"), QStringLiteral("0x100")}
                                    << QStringLiteral("WIDTHxHEIGHT");
    }

    void refusesBadScreenshotOptions()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, mentions);
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("shot.png"));
        const Run run = runSamples(QStringList{QStringLiteral("--screenshot"), file} + arguments);
        QCOMPARE(run.exitCode, 2);
        QVERIFY2(run.err.contains(mentions), qPrintable(run.err));
        QVERIFY(!QFile::exists(file));
    }

    void screenshotShowsTheTitleOnTheDarkGround_data()
    {
        QTest::addColumn<QString>("screen");
        QTest::addColumn<QSize>("size");
        QTest::newRow("home, phone size") << QStringLiteral("home") << QSize(412, 892);
        QTest::newRow("toast, other size") << QStringLiteral("toast") << QSize(360, 740);
    }

    void screenshotShowsTheTitleOnTheDarkGround()
    {
        QFETCH(QString, screen);
        QFETCH(QSize, size);
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("shot.png"));
        const Run run =
            runSamples({QStringLiteral("--screenshot"), file, QStringLiteral("--screen"), screen,
                        QStringLiteral("--size"), QStringLiteral("%1x%2").arg(size.width()).arg(size.height())});
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));

        const QImage image(file);
        QVERIFY(!image.isNull());
        QCOMPARE(image.size(), size);
        QCOMPARE(image.pixelColor(size.width() / 2, size.height() - 10), Theme::background());

        // The title's gradient: accent-like pixels on its left, violet-like on
        // its right, in the middle band of the screen.
        bool accentLeft = false;
        bool violetRight = false;
        const int half = size.width() / 2;
        for (int y = size.height() / 3; y < size.height() * 2 / 3; ++y) {
            for (int x = 0; x < size.width(); ++x) {
                const QRgb p = image.pixel(x, y);
                accentLeft = accentLeft || (x < half && distance(p, Theme::accent()) < 40);
                violetRight = violetRight || (x >= half && distance(p, Theme::violet()) < 40);
            }
        }
        QVERIFY(accentLeft);
        QVERIFY(violetRight);

        if (screen == QLatin1String("toast")) {
            // The error toast lies on top, at the top of the screen.
            bool dangerGround = false;
            for (int y = 12; y < 60 && !dangerGround; ++y)
                dangerGround = distance(image.pixel(size.width() / 2, y), Theme::dangerGround()) < 6;
            QVERIFY(dangerGround);
        }
    }

    // --pseudo-locale reaches the views: the home screen's tagline (under
    // the title) comes out wider than in English, centred as before.
    void pseudoLocaleLengthensTheTexts()
    {
        QTemporaryDir dir;
        auto taglineLeft = [&](const QStringList &extra) -> int {
            const QString file = dir.filePath(QStringLiteral("shot.png"));
            const Run run = runSamples(
                QStringList{QStringLiteral("--screenshot"), file, QStringLiteral("--screen"), QStringLiteral("home")} +
                extra);
            if (run.exitCode != 0) {
                qWarning("%s", qPrintable(run.err));
                return -1;
            }
            const QImage image(file);
            int left = image.width();
            for (int y = image.height() * 52 / 100; y < image.height() * 56 / 100; ++y)
                for (int x = 0; x < left; ++x)
                    if (distance(image.pixel(x, y), Theme::background()) > 60)
                        left = x;
            return left;
        };
        const int english = taglineLeft({});
        const int pseudo = taglineLeft({QStringLiteral("--pseudo-locale")});
        QVERIFY(english > 0);
        QVERIFY(pseudo >= 0);
        QVERIFY2(pseudo < english, qPrintable(QStringLiteral("tagline starts at x=%1 in English, x=%2 in the "
                                                             "pseudo-locale")
                                                  .arg(english)
                                                  .arg(pseudo)));
    }
};

QTEST_GUILESS_MAIN(AppCommandTest)

#include "app_command_test.moc"
